/*
 * Builds an about box's child controls on a window the caller already made, shows the executable's
 * file version, and opens a mail program at a support or sales address. Create must run first: it
 * makes the four fonts and stores the handles of the version, build and link controls. ShowVersion
 * and LinkColours depend on those handles, and the destructor frees the fonts. ParseFileVersion
 * and ExecutableFileVersion produce a FileVersion, which VersionLabel and BuildLabel turn into the
 * texts of two side-by-side labels.
 */
#include "win32ui/AboutBox.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "uErrLog/uErrLog.h"
#include "win32ui/StaCall.h"
#include "win32ui/WinStrings.h"

namespace orbantis::win32ui {
namespace {

// Layout in dots of the client area, top to bottom.
constexpr int kMargin = 14;
// Links start at 30 dots, indented further than the 14-dot margin of the other lines.
constexpr int kLinkIndent = 30;
// Every full-width control spans the box less a margin on each side.
constexpr int kTextWidth = kAboutWidth - 2 * kMargin;
constexpr int kLineHeight = 16;
constexpr int kProductTop = 10;
constexpr int kProductHeight = 24;
constexpr int kVersionTop = 38;
constexpr int kBevel1Top = 60;
constexpr int kCommentsTop = 68;
constexpr int kSupportTop = 86;
constexpr int kSalesTop = 104;
constexpr int kBevel2Top = 126;
constexpr int kNoticeTop = 134;
constexpr int kOkWidth = 76;
constexpr int kOkHeight = 26;
constexpr int kOkTop = 160;

// The ids run upward from 200, so each control gets a distinct id; the OK button uses IDOK
// instead.
enum ControlId : int {
  kProductId = 200,
  kVersionId,
  kBuildId,
  kBevel1Id,
  kCommentsId,
  kSupportId,
  kSalesId,
  kBevel2Id,
  kNoticeId,
};

// The link colour, blue as links have always been.
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

// Returns 0 for a part that is missing, empty after trimming, longer than 9 characters or not all
// digits; for example " 12 " gives 12 and "3a" gives 0.
int VersionPart(const std::vector<std::wstring>& parts, std::size_t index) {
  if (index >= parts.size()) return 0;
  std::wstring part = parts[index];
  while (!part.empty() && std::iswspace(part.front())) part.erase(part.begin());
  while (!part.empty() && std::iswspace(part.back())) part.pop_back();
  // Nine digits at most keeps the value below 1,000,000,000, inside a 32-bit int.
  if (part.empty() || part.size() > 9) return 0;
  int value = 0;
  for (wchar_t c : part) {
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + (c - L'0');
  }
  return value;
}

// Falls back to the stock GUI font when the system metrics cannot be read; if that lookup fails
// too, the LOGFONT stays zeroed.
LOGFONTW MessageLogFont() {
  NONCLIENTMETRICSW metrics {};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return metrics.lfMessageFont;
  LOGFONTW font {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  return font;
}

// The font is taken by value, so the caller's base is unchanged. Non-bold keeps the base weight,
// and the height truncates toward zero: -12 at 125 percent gives -15.
HFONT Derived(LOGFONTW font, bool bold, bool italic, bool underline, int percent) {
  if (bold) font.lfWeight = FW_BOLD;
  font.lfItalic = italic ? TRUE : FALSE;
  font.lfUnderline = underline ? TRUE : FALSE;
  font.lfHeight = font.lfHeight * percent / 100;
  return CreateFontIndirectW(&font);
}

// Selects the font only while measuring and adds 2 dots of slack. Without a DC it returns the full
// text width, so the control keeps its width.
int TextWidth(HWND control, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(control);
  if (dc == nullptr) return kTextWidth;
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx + 2;
}

}  // namespace

// ---------------------------------------------------------------- version and links

FileVersion ParseFileVersion(const std::wstring& text) {
  // Splits on every dot and keeps empty parts: "1.2..4" gives {1,2,0,4}, "1.2" gives {1,2,0,0},
  // and parts past the fourth are ignored.
  std::vector<std::wstring> parts;
  std::wstring part;
  for (wchar_t c : text) {
    if (c == L'.') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return {VersionPart(parts, 0), VersionPart(parts, 1), VersionPart(parts, 2), VersionPart(parts, 3)};
}

FileVersion ExecutableFileVersion() {
  // 32768 characters covers the longest extended path; a length equal to the buffer size means the
  // name was cut, so a default version is returned.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || info == nullptr ||
      infoSize < sizeof(VS_FIXEDFILEINFO))
    return {};
  // The high and low words of the MS field are major and minor; those of the LS field are release
  // and build.
  return {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
          LOWORD(info->dwFileVersionLS)};
}

// The build is left out because it has its own label: {2,5,1,37} gives "Version: 2.5.1" here and
// ".37" from BuildLabel.
std::wstring VersionLabel(const FileVersion& version) {
  return L"Version: " + std::to_wstring(version.major) + L"." + std::to_wstring(version.minor) + L"." +
         std::to_wstring(version.release);
}

std::wstring BuildLabel(const FileVersion& version) { return L"." + std::to_wstring(version.build); }

std::wstring MailtoLink(const std::wstring& address) {
  // The body is two lines, each a space followed by a percent-encoded CR LF.
  return L"mailto:" + address + L"?Subject=" + kMailSubject + L"&Body=" + L" %0D%0A" + L" %0D%0A";
}

// If CallInSta throws, result stays 0, which counts as failure: the link and result are logged and
// false is returned.
bool OpenContact(HWND parent, const std::wstring& address) {
  const std::wstring link = MailtoLink(address);
  INT_PTR result = 0;
  try {
    CallInSta([&] {
      result = reinterpret_cast<INT_PTR>(ShellExecuteW(parent, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    });
  } catch (...) {
    // No mail program opened: told below, with ShellExecute's answer.
  }
  // ShellExecuteW succeeds with a value above 32.
  if (result > 32) return true;
  try {
    WRITE_EXE_LOG("No mail program opened " + WinToUtf8(link) + " (ShellExecute answered " + std::to_string(result) +
                  ").");
  } catch (...) {
    // A log that cannot be written must not stop the work it records.
  }
  return false;
}

// ---------------------------------------------------------------- controls

AboutBox::~AboutBox() {
  // Only fonts that were actually created are deleted.
  for (HFONT font : {FBase, FProduct, FBold, FLink})
    if (font != nullptr) DeleteObject(font);
}

// Fonts come first because each control is given one; a control with no font gets FBase.
bool AboutBox::Create(HWND window, HINSTANCE instance) {
  FWindow = window;
  const LOGFONTW base = MessageLogFont();
  FBase = CreateFontIndirectW(&base);
  FProduct = Derived(base, true, true, false, 125);
  FBold = Derived(base, true, false, false, 100);
  FLink = Derived(base, true, false, true, 100);

  bool made = true;
  const auto control = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id,
                           HFONT font) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (c == nullptr) {
      // A failed control only clears made, so the remaining controls are still created.
      made = false;
      return c;
    }
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font : FBase), FALSE);
    return c;
  };

  control(L"STATIC", kProductLine, SS_LEFT | SS_NOPREFIX, kMargin, kProductTop, kTextWidth, kProductHeight, kProductId,
          FProduct);
  // Both texts are placeholders until ShowVersion replaces them.
  FVersion = control(L"STATIC", L"Version 1.00 ", SS_LEFT | SS_NOPREFIX, kMargin, kVersionTop, kTextWidth / 2,
                     kLineHeight, kVersionId, FBase);
  FBuild = control(L"STATIC", L".002", SS_LEFT | SS_NOPREFIX, kMargin + kTextWidth / 2, kVersionTop, kTextWidth / 2,
                   kLineHeight, kBuildId, FBold);
  control(L"STATIC", L"", SS_ETCHEDHORZ, kMargin, kBevel1Top, kTextWidth, 2, kBevel1Id, nullptr);
  control(L"STATIC", kComments, SS_LEFT | SS_NOPREFIX, kMargin, kCommentsTop, kTextWidth, kLineHeight, kCommentsId,
          nullptr);
  // A link is only as wide as its text, so a click beside it opens nothing.
  FSupport = control(L"STATIC", kSupportAddress, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, kLinkIndent, kSupportTop,
                     kTextWidth, kLineHeight, kSupportId, FLink);
  FSales = control(L"STATIC", kSalesAddress, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, kLinkIndent, kSalesTop, kTextWidth,
                   kLineHeight, kSalesId, FLink);
  // Each link is shrunk to the width of its text measured in the link font, keeping its position.
  for (HWND link : {FSupport, FSales})
    if (link != nullptr) {
      const std::wstring text = LinkAddress(link);
      SetWindowPos(link, nullptr, 0, 0, TextWidth(link, FLink, text), kLineHeight, SWP_NOMOVE | SWP_NOZORDER);
    }
  control(L"STATIC", L"", SS_ETCHEDHORZ, kMargin, kBevel2Top, kTextWidth, 2, kBevel2Id, nullptr);
  control(L"STATIC", kNotice, SS_LEFT | SS_NOPREFIX, kMargin, kNoticeTop, kTextWidth, kLineHeight, kNoticeId, nullptr);
  control(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, (kAboutWidth - kOkWidth) / 2, kOkTop, kOkWidth,
          kOkHeight, IDOK, nullptr);
  return made;
}

void AboutBox::ShowVersion(const FileVersion& version) {
  // Does nothing before Create or when either label failed to be created.
  if (FVersion == nullptr || FBuild == nullptr) return;
  const std::wstring text = VersionLabel(version);
  SetWindowTextW(FVersion, text.c_str());
  SetWindowTextW(FBuild, BuildLabel(version).c_str());
  // The build number follows the version right after its last digit.
  const int width = TextWidth(FVersion, FBase, text);
  SetWindowPos(FVersion, nullptr, kMargin, kVersionTop, width, kLineHeight, SWP_NOZORDER);
  // The build label keeps at least kLineHeight dots of width even when the version text fills the
  // row.
  SetWindowPos(FBuild, nullptr, kMargin + width, kVersionTop, std::max(kTextWidth - width, kLineHeight), kLineHeight,
               SWP_NOZORDER);
  // Repaints the parent so no text is left where the labels used to reach.
  InvalidateRect(FWindow, nullptr, TRUE);
}

// Returns an empty string for null or for any control other than the two links.
std::wstring AboutBox::LinkAddress(HWND control) const {
  if (control == nullptr) return {};
  if (control == FSupport) return kSupportAddress;
  if (control == FSales) return kSalesAddress;
  return {};
}

HBRUSH AboutBox::LinkColours(HWND control, HDC dc) const {
  // For a control that is not a link, it returns null and leaves the DC unchanged.
  if (LinkAddress(control).empty()) return nullptr;
  SetTextColor(dc, kLinkColour);
  // The text background matches the button-face brush that is returned, so the area behind the
  // link text blends in.
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace orbantis::win32ui
