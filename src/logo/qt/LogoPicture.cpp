/*
 * Bridges Qt images and the core's Pixels, so that dithering and row encoding run on one
 * representation. Each QImage is normalized to 32-bit RGB, with any alpha laid over white. It is
 * then copied dot by dot into Pixels as 24-bit values with red in the low byte, and copied back
 * the same way. The QImage overloads of the core conversions only convert in, call the Pixels
 * version and convert out. Pictures are read through QImageReader and written as BMP through
 * QSaveFile, and QtPictureFiles adapts these to PictureFiles with std::string names.
 */
#include "logo/qt/LogoPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <vector>

namespace orbantis::logo {
namespace {

// Red goes to bits 0-7, green to 8-15 and blue to 16-23, so qRgb(0x12, 0x34, 0x56) gives 0x563412.
std::uint32_t ToColourValue(QRgb rgb) {
  return static_cast<std::uint32_t>(qRed(rgb)) | (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
         (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}

// This is the inverse of ToColourValue: bits above 23 are ignored, and qRgb makes the result
// opaque.
QRgb ToRgb(std::uint32_t colour) {
  return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
              static_cast<int>((colour >> 16) & 0xFF));
}

// Only RGB32 scan lines can be read directly as one QRgb per dot; any other format goes through
// NormalizePicture first.
bool IsWorkingFormat(const QImage& picture) {
  return picture.format() == QImage::Format_RGB32;
}

}  // namespace

// ---------------------------------------------------------------- pictures

Pixels ToPixels(const QImage& picture) {
  const QImage flat = IsWorkingFormat(picture) ? picture : NormalizePicture(picture);
  // A null input gives an empty Pixels, and ToImage turns that back into a null QImage.
  if (flat.isNull()) return {};
  Pixels pixels(flat.width(), flat.height());
  for (int y = 0; y < flat.height(); ++y) {
    // Reading the line as QRgb is valid only because flat is RGB32, with four bytes per dot.
    const auto* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
    for (int x = 0; x < flat.width(); ++x) pixels.Set(x, y, ToColourValue(line[x]));
  }
  return pixels;
}

QImage ToImage(const Pixels& pixels) {
  if (pixels.Null()) return {};
  QImage picture(pixels.width, pixels.height, QImage::Format_RGB32);
  for (int y = 0; y < pixels.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < pixels.width; ++x) line[x] = ToRgb(pixels.At(x, y));
  }
  return picture;
}

QImage BlankPicture() { return ToImage(BlankPixels()); }

QImage NormalizePicture(const QImage& picture) {
  if (picture.isNull()) return {};
  // Without alpha, a plain format conversion is enough.
  if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
  // With alpha, the picture is drawn onto a white-filled RGB32 canvas, so fully transparent dots
  // end up as paper.
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(ToRgb(kWhite));
  QPainter painter(&flat);
  painter.drawImage(0, 0, picture);
  // Painting has to end before flat is returned while the painter still points at it.
  painter.end();
  return flat;
}

std::uint32_t ColourValue(const QImage& picture, int x, int y) {
  if (!picture.valid(x, y)) return kWhite;
  return ToColourValue(picture.pixel(x, y));
}

void SetColourValue(QImage& picture, int x, int y, std::uint32_t colour) {
  if (!picture.valid(x, y)) return;
  picture.setPixel(x, y, ToRgb(colour));
}

// ---------------------------------------------------------------- the core's conversions on a QImage

bool DitherLogo(QImage& picture) {
  // Only a successful dither writes back; on false the QImage is left as it was.
  Pixels pixels = ToPixels(picture);
  if (!DitherLogo(pixels)) return false;
  picture = ToImage(pixels);
  return true;
}

LogoRow RowBits(const QImage& picture, int row) {
  // Only the row itself is read: a transfer asks for all 96 in turn.
  Pixels line(kLogoDots, 1);
  // The row is read through ColourValue, so columns past the picture's width come in white.
  for (int x = 0; x < kLogoDots; ++x) line.Set(x, 0, ColourValue(picture, x, row));
  return RowBits(line, 0);
}

void PaintRow(QImage& picture, int row, const LogoRow& bits) {
  // Normalizing first means setPixel takes colour values rather than, for an indexed picture,
  // palette indexes.
  if (!IsWorkingFormat(picture)) picture = NormalizePicture(picture);
  Pixels line(kLogoDots, 1);
  PaintRow(line, 0, bits);
  // SetColourValue drops the dots that lie past the picture's width or height.
  for (int x = 0; x < kLogoDots; ++x) SetColourValue(picture, x, row, line.At(x, 0));
}

LogoRows PictureToRows(const QImage& picture) { return PictureToRows(ToPixels(picture)); }

std::optional<QImage> RowsToPicture(const LogoRows& rows) {
  const auto pixels = RowsToPixels(rows);
  // The core gives no value when it rejects the rows.
  if (!pixels) return std::nullopt;
  return ToImage(*pixels);
}

// ---------------------------------------------------------------- files

QImage LoadPicture(const QString& fileName) {
  // The reader refuses pictures whose header asks for more memory than its
  // allocation limit, so a forged file cannot exhaust the server.
  QImageReader reader(fileName);
  // A failed read gives a null image, which NormalizePicture returns unchanged as null.
  return NormalizePicture(reader.read());
}

bool SavePictureAsBitmap(const QImage& picture, const QString& fileName) {
  // A null picture or an empty name is refused before any file is touched.
  if (picture.isNull() || fileName.isEmpty()) return false;
  const QImage flat = NormalizePicture(picture);
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!flat.save(&file, "BMP")) {
    // Cancelling discards the partial output, so the later close of file does not commit it.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool QtPictureFiles::Load(const std::string& name, Pixels& picture, std::string& error) {
  const QImage loaded = LoadPicture(QString::fromStdString(name));
  if (loaded.isNull()) {
    // Load reports only that the file could not be read; it gives no cause.
    error = name + " is not a picture that can be read.";
    return false;
  }
  picture = ToPixels(loaded);
  return true;
}

bool QtPictureFiles::SaveBitmap(const Pixels& picture, const std::string& name, std::string& error) {
  if (SavePictureAsBitmap(ToImage(picture), QString::fromStdString(name))) return true;
  error = "The picture could not be written to " + name + ".";
  return false;
}

bool QtPictureFiles::IsFile(const std::string& name) { return QFileInfo(QString::fromStdString(name)).isFile(); }

bool QtPictureFiles::IsFolder(const std::string& name) {
  // An empty name is answered false before it reaches QFileInfo.
  return !name.empty() && QFileInfo(QString::fromStdString(name)).isDir();
}

// mkpath also returns true when the path already exists.
bool QtPictureFiles::MakeFolders(const std::string& folder) { return QDir().mkpath(QString::fromStdString(folder)); }

}  // namespace orbantis::logo
