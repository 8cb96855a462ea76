// What the logo transfers need of the platform's picture files: the seam
// between the portable transfer (uORBANTIS/LogoTransfer) and each
// platform's pictures (logo/qt/LogoPicture with Qt Gui, win32ui/WicPicture
// with WIC). Also the result codes the transfers answer with.
#pragma once

#include <cstdint>
#include <string>

#include "logo/LogoDots.h"

namespace orbantis::logo {

// Result codes of the two logo transfers.
inline constexpr std::int32_t LOGO_OK = 0;
inline constexpr std::int32_t LOGO_EXCEPTION = -42000;  // any fault, a failed row command included
inline constexpr std::int32_t LOGO_CANNOT_CREATE_FOLDER = -42001;
inline constexpr std::int32_t LOGO_CANNOT_SAVE_FILE = -42002;
inline constexpr std::int32_t LOGO_WRONG_FILE_NAME = -42003;  // a folder without a file part
inline constexpr std::int32_t LOGO_FILE_NOT_EXIST = -42004;
inline constexpr std::int32_t LOGO_WRONG_FILE_TYPE = -42005;  // not .bmp, .png, .jpg or .jpeg (any case)

// What the transfers need of the platform's files.
class PictureFiles {
 public:
  virtual ~PictureFiles() = default;
  // The picture of the file (BMP, JPEG, PNG), transparency laid over white;
  // false with a reason for the user when the file is no readable picture.
  virtual bool Load(const std::string& name, Pixels& picture, std::string& error) = 0;
  // The picture as a 24-bit BMP, replacing the file only once the new one is
  // complete; true only when this save wrote it.
  virtual bool SaveBitmap(const Pixels& picture, const std::string& name, std::string& error) = 0;
  virtual bool IsFile(const std::string& name) = 0;
  virtual bool IsFolder(const std::string& name) = 0;
  // Creates the folder and its missing parents; true when it exists afterwards.
  virtual bool MakeFolders(const std::string& folder) = 0;
};

}  // namespace orbantis::logo
