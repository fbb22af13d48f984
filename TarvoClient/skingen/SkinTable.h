#pragma once
// Every picture of the skin: its resource id, type, size and how it is drawn.
#include <QImage>
#include <functional>
#include <string>
#include <vector>

struct SkinPicture {
  int id;
  const char* type;  // "PNG", "BITMAP", "JPEG", "ICON"
  int width;
  int height;
  std::function<QImage()> draw;
};

struct SkinAnimation {
  int id;  // type "GIF"
  int width;
  int height;
  std::function<std::string()> draw;
};

std::vector<SkinPicture> SkinPictures();
std::vector<SkinAnimation> SkinAnimations();

// Backgrounds of the windows (SkinBackgrounds.cpp).
QImage MainBack(int width, int height);
QImage LoginBack(int width, int height);
QImage RegBack(int width, int height);
QImage WaitBack(int width, int height);
QImage PageBack(int width, int height);
QImage PanelBack(int width, int height);
QImage ReloadBack(int width, int height, bool withCaptions);
