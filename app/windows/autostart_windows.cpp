// A shortcut in the user's Startup folder, which Explorer runs at login:
// meru.exe --home, started in its own folder so its DLLs and data are found.
#include <windows.h>
// after windows.h, which they build on
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "app/autostart.h"
#include "base/windows/win_text.h"

namespace fs = std::filesystem;

namespace {

Status com_error(const char* what, HRESULT hr) {
  return os_error(what, static_cast<unsigned long>(hr));
}

// COM for this thread, for as long as the shortcut is being made.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

}  // namespace

Status autostart_place(fs::path& out) {
  PWSTR folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &folder);
  if (FAILED(hr)) {
    CoTaskMemFree(folder);
    return com_error("no Startup folder", hr);
  }
  out = fs::path(folder) / L"MERU.lnk";
  CoTaskMemFree(folder);
  return Status::Ok();
}

// A shortcut is binary; what it starts is not read back.
std::string autostart_foreign_entry(const std::string&) { return {}; }

Status autostart_write(const fs::path& place, std::string&) {
  ComScope com;
  if (FAILED(com.hr) && com.hr != RPC_E_CHANGED_MODE) return com_error("COM", com.hr);
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return com_error("cannot make a shortcut", hr);
  const std::wstring folder = exe_folder();
  const std::wstring exe = folder + L"\\meru.exe";
  link->SetPath(exe.c_str());
  link->SetArguments(L"--home");
  link->SetWorkingDirectory(folder.c_str());
  link->SetDescription(L"MERU 聲控電腦");
  IPersistFile* file = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) {
    hr = file->Save(place.c_str(), TRUE);
    file->Release();
  }
  link->Release();
  if (FAILED(hr)) return com_error(("cannot write " + narrow(place.wstring())).c_str(), hr);
  return Status::Ok();
}
