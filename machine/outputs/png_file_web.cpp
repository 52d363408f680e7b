// A page writes no pictures: its screenshots are the browser's. The run's
// snapshot entry says so before it ever gets here (web_host.cpp).
#include "machine/outputs/message_name.h"
#include "machine/outputs/png_file.h"

bool WritePng(const std::string& path, const uint8_t*, uint32_t, uint32_t, std::string& error) {
    error = MessageStart() + "no PNG pictures in a browser (" + Shown(path) + ")";
    return false;
}

int OpenPicture(const OutputRequest& request, std::string& error) {
    WritePng(request.path, nullptr, 0, 0, error);
    return -1;
}
bool FinishPicture(int, const OutputEnd&, std::string&) { return false; }
bool PlacePicture(int, std::string&) { return false; }
void AbandonPicture(int) {}
std::string PictureFailure(int) { return {}; }

const OutputVerbs PictureOutput = {OpenPicture, FinishPicture, PlacePicture, AbandonPicture, PictureFailure};
