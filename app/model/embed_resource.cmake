# Turns a resource file into a C++ source that holds its bytes.
# Usage: cmake -DINPUT=file -DOUTPUT=source.cpp -P embed_resource.cmake
file(READ ${INPUT} CW_BYTES HEX)
string(LENGTH "${CW_BYTES}" CW_HEX_LENGTH)
math(EXPR CW_SIZE "${CW_HEX_LENGTH} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," CW_ARRAY "${CW_BYTES}")
file(WRITE ${OUTPUT}
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace cw {\n"
  "static const char kLocalizationsTable[] = {${CW_ARRAY} 0};\n"
  "std::string_view localizationsTableResource() { return {kLocalizationsTable, ${CW_SIZE}}; }\n"
  "} // namespace cw\n")
