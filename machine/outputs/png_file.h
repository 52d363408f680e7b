// PNG pictures: 8-bit RGB pixels, written whole or not at all.
#pragma once

#include <cstdint>
#include <string>

bool WritePng(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string& error);
