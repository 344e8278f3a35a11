# Facts the scripts need, read from where the project defines them; sourced, from the repository
# root, by the scripts that use them.
#
#   project_version   the library's version, from cmake/ProjectVersion.cmake, as CMake reads it
#   default_port      the port the library calls when no port file names one, from src/

project_version() {
  cmake -DFILE=cmake/ProjectVersion.cmake -DNAME=rireruve_version -P scripts/lib/cmake-variable.cmake
}

default_port() {
  grep -rhoE --include='*.h' 'kDefaultPort = [0-9]+' src | grep -oE '[0-9]+$'
}
