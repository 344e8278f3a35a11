// Where the local service is found.
#ifndef RIRERUVE_EXCHANGE_SERVICE_LOCATION_H
#define RIRERUVE_EXCHANGE_SERVICE_LOCATION_H

namespace rireruve::exchange {

// The service writes its port here, on the device's shared storage.
#define RIRERUVE_PORT_DIRECTORY "/mnt/sdcard"
inline constexpr const char* kPortFilePath = RIRERUVE_PORT_DIRECTORY "/shell_port";
#undef RIRERUVE_PORT_DIRECTORY

// The port when there is no port file.
inline constexpr int kDefaultPort = 12333;

// Only the first bytes of the port file are read.
inline constexpr int kPortFileReadLimit = 1024;

}  // namespace rireruve::exchange

#endif
