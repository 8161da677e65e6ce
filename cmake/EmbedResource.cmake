# Run as a script: turns INPUT into a C++ file OUTPUT that registers the bytes
# as the program's resource of TYPE and integer ID.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include \"model/FileData.h\"\nnamespace {\nconst unsigned char kData[] = {\n${bytes}0};\nconst kv::ResourceRegistration kRegistration(u\"${TYPE}\", ${ID}, kData, ${size});\n}  // namespace\n")
