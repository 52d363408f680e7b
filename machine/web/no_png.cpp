// A page writes no pictures: its screenshots are the browser's. The run's
// snapshot entry says so before it ever gets here (web_host.cpp).
#include "machine/outputs/message_name.h"
#include "machine/outputs/png_file.h"

bool WritePng(const std::string& path, const uint8_t*, uint32_t, uint32_t, std::string& error) {
    error = MessageStart() + "no PNG pictures in a browser (" + path + ")";
    return false;
}

bool HoldPicture(const std::string& path, std::string& error) { return WritePng(path, nullptr, 0, 0, error); }
bool PlacePictures(std::string&) { return true; }
void AbandonPictures() {}
