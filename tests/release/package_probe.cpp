// package_probe FOLDER: the unpacked release zip as a user installs it. Copies Kerbstitch.dll into
// the documents folder for extra effects, reads its version resource through the Windows
// version API, loads it there through its entry point and draws a frame. Exit 0 when all holds.
#include <windows.h>
#include <shlobj.h>
#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "host/plugin_host.h"
#include "ks_version.h"

namespace {

// Tests the plugin DLL from an unpacked package as an installed user would meet it. main copies it
// into place, then hands the installed path first to the version resource checks and then to the
// drawing check. Each result goes through check, which prints a line and counts failures here, so
// one failed expectation does not stop the later ones. Steps that nothing can follow, such as a
// failed copy, return early.
int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

std::wstring widen(const std::string& text) {
  // Length -1 makes the count include the terminating null: "abc" gives 4, and the resize below
  // trims the result to 3. If the conversion fails, n is 0, the one-character buffer stays null
  // and the result is empty.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.resize(wcslen(out.c_str()));
  return out;
}

std::string narrow(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

std::wstring documentsFolder() {
  PWSTR path = nullptr;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path))) out = path;
  // Needed whether or not the call succeeded; freeing a null pointer does nothing.
  CoTaskMemFree(path);
  return out;
}

// Looks in one language and code page table only, so a string stored under another comes back as
// "(none)", as a missing one does. The value found points into block, and narrow returns a copy
// that can outlive it.
std::string versionString(const std::vector<unsigned char>& block, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return "(none)";
  return narrow(std::wstring(static_cast<const wchar_t*>(value)));
}

// "1.0" -> 1, 0, 0, 0 as the fixed file version holds it.
void versionParts(const char* text, unsigned parts[4]) {
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  int i = 0;
  // Stops after four parts, so a fifth could not write past the array. The text must hold only
  // digits and dots.
  for (const char* p = text; *p && i < 4; ++p) {
    if (*p == '.') {
      ++i;
    } else {
      // Builds multi-digit parts: "12" gives 1, then 1 * 10 + 2 = 12.
      parts[i] = parts[i] * 10 + static_cast<unsigned>(*p - '0');
    }
  }
}

void checkVersionResource(const std::wstring& dll) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &handle);
  check(size > 0, "the DLL has a version resource");
  if (size == 0) return;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(dll.c_str(), 0, size, block.data())) {
    check(false, "GetFileVersionInfo reads it");
    return;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The order matters: fixed may be read only once the query has succeeded and the length covers
  // the whole structure.
  const bool haveFixed = VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
                         length >= sizeof(VS_FIXEDFILEINFO) && fixed->dwSignature == 0xFEEF04BD;
  check(haveFixed, "fixed file information");
  if (haveFixed) {
    unsigned want[4];
    versionParts(KS_VERSION, want);
    // Each 32-bit half packs two parts, the earlier one in the high word: 1.0 is 0x00010000 in MS
    // and 0 in LS.
    const unsigned file[4] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                              HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    const unsigned product[4] = {HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                                 HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
    char shown[64];
    std::snprintf(shown, sizeof shown, "%u.%u.%u.%u", file[0], file[1], file[2], file[3]);
    check(std::equal(file, file + 4, want), std::string("file version ") + shown + " is " + KS_VERSION);
    check(std::equal(product, product + 4, want), std::string("product version is ") + KS_VERSION);
    check(fixed->dwFileType == VFT_DLL, "file type DLL");
  }
  const std::string fileVersion = versionString(block, L"FileVersion");
  const std::string productVersion = versionString(block, L"ProductVersion");
  const std::string productName = versionString(block, L"ProductName");
  const std::string original = versionString(block, L"OriginalFilename");
  const std::string copyright = versionString(block, L"LegalCopyright");
  const std::string description = versionString(block, L"FileDescription");
  check(fileVersion == KS_VERSION, "FileVersion \"" + fileVersion + "\" is " + KS_VERSION);
  check(productVersion == KS_VERSION, "ProductVersion \"" + productVersion + "\" is " + KS_VERSION);
  check(productName == "Kerbstitch", "ProductName \"" + productName + "\"");
  check(original == "Kerbstitch.dll", "OriginalFilename \"" + original + "\"");
  check(copyright.find("the Kerbstitch authors") != std::string::npos && copyright.find("MIT") != std::string::npos,
        "LegalCopyright \"" + copyright + "\"");
  check(description != "(none)" && !description.empty(), "FileDescription \"" + description + "\"");
}

// The context is created first because the texture, framebuffer and readback need one, and as the
// first local it is also destroyed last.
void checkDraws(const std::wstring& dll) {
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) {
    check(false, "a GL 4.1 core context: " + error);
    return;
  }
  kshost::PluginHost host;
  const bool loaded = host.load(narrow(dll), &error);
  check(loaded, "the host entry loads it from the extra effects folder" + (loaded ? "" : ": " + error));
  if (!loaded) return;
  const uint8_t grey[4] = {128, 128, 128, 255};
  kshost::HostTexture input = kshost::createTexture(grey, 1, 1);
  kshost::HostFramebuffer target;
  if (target.create(64, 36)) {
    void* instance = host.instantiate(ffgl::Viewport{0, 0, 64, 36});
    check(instance != nullptr, "an instance");
    if (instance) {
      // Pixels the plugin leaves untouched keep this green, which the count below looks for.
      target.clear(0.0f, 1.0f, 0.0f, 1.0f);
      target.bind();
      check(host.processFrame(instance, &input, target.fbo) == ffgl::kSuccess, "a frame");
      // Over a grey input the effect's shape lines leave pixels that are neither the sentinel
      // green nor the grey passed through.
      const std::vector<uint8_t> pixels = target.readPixels();
      size_t sentinel = 0;
      size_t drawn = 0;
      // Four bytes per pixel. An empty readback leaves both counts at 0, so the drawn check is the
      // one that fails.
      for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (pixels[i] == 0 && pixels[i + 1] == 255 && pixels[i + 2] == 0) ++sentinel;
        // The limit sits 12 above the input's 128, so plain grey does not count. Sentinel green
        // does: an untouched 64x36 frame would give 2304 drawn pixels, and only the sentinel check
        // would catch it.
        if (pixels[i] > 140 || pixels[i + 1] > 140 || pixels[i + 2] > 140) ++drawn;
      }
      check(sentinel == 0, "the frame covers the output");
      check(drawn > 20, "the frame shows the effect (" + std::to_string(drawn) + " drawn pixels)");
      host.deinstantiate(instance);
    }
  } else {
    check(false, "a 64x36 framebuffer");
  }
  // Also reached when the framebuffer could not be created. The instance has ended by now, and the
  // library is unloaded last.
  target.release();
  kshost::releaseTexture(input);
  host.deinitialise();
  host.unload();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: package_probe FOLDER (the unpacked package)\n");
    return 2;
  }
  const std::wstring packaged = widen(argv[1]) + L"\\Kerbstitch.dll";
  const std::wstring documents = documentsFolder();
  check(!documents.empty(), "the documents folder");
  if (documents.empty()) return 1;
  const std::wstring folder = documents + L"\\Resolume Arena\\Extra Effects";
  // The result is ignored because an existing folder is reported as an error too; a folder that is
  // really missing makes the copy below fail.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::wstring installed = folder + L"\\Kerbstitch.dll";
  // FALSE lets the copy replace a DLL left by an earlier run.
  const bool copied = CopyFileW(packaged.c_str(), installed.c_str(), FALSE) != 0;
  check(copied, "Kerbstitch.dll copied into " + narrow(folder));
  if (!copied) return 1;
  checkVersionResource(installed);
  checkDraws(installed);
  std::printf("%s\n", failures ? "package_probe: FAILED" : "package_probe: all passed");
  return failures ? 1 : 0;
}
