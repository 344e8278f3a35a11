# The one place that states the library's version: read by project() in CMakeLists.txt, and by the
# scripts through scripts/lib/cmake-variable.cmake. The rockspec's name carries it too.
set(rireruve_version 1.0.1)
