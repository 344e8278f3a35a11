# Facts the scripts need, read from where the project defines them; sourced, from the repository
# root, by the scripts that use them.
#
#   project_version   the library's version, from project() in CMakeLists.txt
#   default_port      the port the library calls when no port file names one, from src/

project_version() {
  sed -n 's/^project(rireruve VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt
}

default_port() {
  grep -rhoE --include='*.h' 'kDefaultPort = [0-9]+' src | grep -oE '[0-9]+$'
}
