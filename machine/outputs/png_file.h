// PNG pictures: 8-bit RGB pixels, written whole or not at all. The pictures a
// run asks for are held: their scratch is made when the run starts, they are
// written when their frame comes, and they get their names with the run's
// other files at its finish.
#pragma once

#include <cstdint>
#include <string>

bool HoldPicture(const std::string& path, std::string& error);
// A held picture goes to its scratch, to be placed later; any other is written and named now.
bool WritePng(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string& error);
bool PlacePictures(std::string& error);   // every held picture that was written gets its name
void AbandonPictures();                   // nothing of any held picture left
