// PNG pictures: 8-bit RGB pixels, written whole or not at all. The pictures a
// run asks for are held: each one's unnamed file is made when the run starts,
// written when its frame comes, and named at the run's finish, when the run
// says "wrote NAME". Any other picture (a screenshot) is written and named at once.
#pragma once

#include <cstdint>
#include <string>

#include "machine/outputs/output_file.h"

int OpenPicture(const OutputRequest& request, std::string& error);
bool FinishPicture(int slot, const OutputEnd& end, std::string& error);  // written at its frame, or why not
bool PlacePicture(int slot, std::string& said);                          // named; said is "wrote NAME"
void AbandonPicture(int slot);                                           // nothing of it left
std::string PictureFailure(int slot);
extern const OutputVerbs PictureOutput;

// A held picture goes to its unnamed file, to be placed at the finish; any other is written and named now.
bool WritePng(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string& error);
