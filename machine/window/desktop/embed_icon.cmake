# cmake -DPNG=icon.png -DOUT=file.cpp -P embed_icon.cmake: the PNG's bytes as
# the array the window's icon is decoded from.
file(READ ${PNG} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Made by the build from the window's icon.\n#include <cstddef>\n"
  "extern const unsigned char WindowIconPng[] = {\n${bytes}\n};\n"
  "extern const size_t WindowIconPngSize = ${size};\n")
