# The symbols that an NDK app may import from one of bionic's libraries at API level LEVEL on
# architecture ARCH (arm, arm64, x86, x86_64), one a line, read from that library's .map.txt:
#   awk -v ARCH=arm64 -v LEVEL=21 -f bionic-symbols.awk libc.map.txt
# As the NDK's stub libraries are made: a version block named *_PRIVATE or *_PLATFORM is the
# platform's own; a symbol tagged with architectures exists on those alone, one tagged llndk,
# apex or systemapi is not the NDK's; `introduced=N` or `introduced-ARCH=N`, on the symbol or
# else on its block, is the first level that has it.
function introduced(tags, fallback,    n, i, parts, level) {
  level = fallback
  n = split(tags, parts, /[ \t]+/)
  for (i = 1; i <= n; i++) {
    if (parts[i] ~ /^introduced=/) level = substr(parts[i], 12)
  }
  for (i = 1; i <= n; i++) {
    if (parts[i] ~ ("^introduced-" ARCH "=")) level = substr(parts[i], length("introduced-" ARCH "=") + 1)
  }
  return level
}
function tagged_arches(tags,    n, i, parts, found) {
  found = ""
  n = split(tags, parts, /[ \t]+/)
  for (i = 1; i <= n; i++) {
    if (parts[i] ~ /^(arm|arm64|x86|x86_64|riscv64)$/) found = found " " parts[i] " "
  }
  return found
}
/^[A-Za-z0-9_]+ *\{/ {
  block = $1
  sub(/\{.*/, "", block)
  tags = ""
  if (index($0, "#")) tags = substr($0, index($0, "#") + 1)
  private = block ~ /_(PRIVATE|PLATFORM)$/
  block_level = introduced(tags, 0)
  arches = tagged_arches(tags)
  block_absent = arches != "" && index(arches, " " ARCH " ") == 0
  next
}
/^\}/ { block = ""; next }
block != "" && /^[ \t]+[A-Za-z_][A-Za-z0-9_]*;/ {
  name = $1
  sub(/;.*/, "", name)
  tags = ""
  if (index($0, "#")) tags = substr($0, index($0, "#") + 1)
  if (private || block_absent) next
  if (tags ~ /(^|[ \t])(llndk|apex|systemapi|platform-only)([ \t]|$)/) next
  arches = tagged_arches(tags)
  if (arches != "" && index(arches, " " ARCH " ") == 0) next
  level = introduced(tags, block_level)
  if (level ~ /^[0-9]+$/ && level + 0 <= LEVEL + 0) print name
}
