// A C++ client of the control: creates it by ProgID, calls it through its vtable interface and
// prints its settings and drives; with a readable disc it also pulls a few samples of track 1,
// which only a compiled client can index (scripts cannot index arrays of 16-bit integers).
//   cpp_client [PROGID]     (default "KestrinRipvane.Ripvane")
#include "platform/win32/windows_lean.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "KestrinRipvane_h.h"

namespace {

// Text from the control, freed here: every string the control hands out is the caller's.
std::string Narrow(BSTR text) {
  std::string out;
  if (text != nullptr) {
    // The BSTR's own length is passed instead of -1, so text with embedded nulls converts whole
    // and size counts no terminator: "abc" gives 3. The first call only measures; the second fills
    // the string. An empty BSTR gives size 0 and leaves out empty.
    int size = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(SysStringLen(text)), nullptr,
                                   0, nullptr, nullptr);
    out.resize(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0) {
      WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(SysStringLen(text)), out.data(), size,
                          nullptr, nullptr);
    }
  }
  // SysFreeString accepts null, so this stands outside the test and runs on every path.
  SysFreeString(text);
  return out;
}

// VARIANT_TRUE is -1, not 1, so the comparison is with that exact value.
const char* OnOff(VARIANT_BOOL value) { return value == VARIANT_TRUE ? "true" : "false"; }

void PrintSettings(IRipvane* rv) {
  LONG number = 0;
  BSTR text = nullptr;
  VARIANT_BOOL flag = VARIANT_FALSE;
  GrabModePreset preset{};
  GrabActionOnError action{};
  ReadTypeConstants readType{};
  ErrorConstants error{};

  rv->get_driveCount(&number);
  std::printf("driveCount = %ld\n", number);
  rv->get_driveReadType(&readType);
  std::printf("driveReadType = %d\n", static_cast<int>(readType));
  rv->get_driveSpeed(&number);
  std::printf("driveSpeed = %ld\n", number);
  rv->get_driveSpinUpTime(&number);
  std::printf("driveSpinUpTime = %ld ms\n", number);
  rv->get_driveLockCDTrayDuringGrab(&flag);
  std::printf("driveLockCDTrayDuringGrab = %s\n", OnOff(flag));
  rv->get_grabModePreset(&preset);
  std::printf("grabModePreset = %d\n", static_cast<int>(preset));
  rv->get_grabOnErrorAction(&action);
  std::printf("grabOnErrorAction = %d\n", static_cast<int>(action));
  rv->get_grabOnErrorRetries(&number);
  std::printf("grabOnErrorRetries = %ld\n", number);
  rv->get_grabUseExternalASPI(&flag);
  std::printf("grabUseExternalASPI = %s\n", OnOff(flag));
  rv->get_grabSafeMode(&flag);
  std::printf("grabSafeMode = %s\n", OnOff(flag));
  rv->get_sfmdGrabTime(&number);
  std::printf("sfmdGrabTime = %ld ms\n", number);
  rv->get_sfmdCoolDownTime(&number);
  std::printf("sfmdCoolDownTime = %ld ms\n", number);
  // One pointer serves three strings in turn: Narrow frees each before the next getter overwrites
  // it, and its temporary result lives until the printf is done.
  rv->get_cddbServerAddress(&text);
  std::printf("cddbServerAddress = %s\n", Narrow(text).c_str());
  rv->get_cddbServerHTTPPort(&number);
  std::printf("cddbServerHTTPPort = %ld\n", number);
  rv->get_cddbCGIScript(&text);
  std::printf("cddbCGIScript = %s\n", Narrow(text).c_str());
  rv->get_cddbAgentName(&text);
  std::printf("cddbAgentName = %s\n", Narrow(text).c_str());
  rv->get_cddbTimeOut(&number);
  std::printf("cddbTimeOut = %ld ms\n", number);
  rv->get_Status(&number);
  std::printf("Status = %ld\n", number);
  rv->get_LastErrorNum(&error);
  std::printf("LastErrorNum = %d\n", static_cast<int>(error));
}

// Drives are numbered from 1, and the name and letter getters take no drive argument: put_driveNum
// must select the drive before they are called.
void PrintDrives(IRipvane* rv) {
  LONG count = 0;
  rv->get_driveCount(&count);
  for (LONG drive = 1; drive <= count; ++drive) {
    rv->put_driveNum(drive);
    BSTR name = nullptr;
    BSTR letter = nullptr;
    rv->get_driveName(&name);
    rv->get_driveLetter(&letter);
    std::printf("drive %ld: %s [%s]\n", drive, Narrow(name).c_str(), Narrow(letter).c_str());
  }
  // The loop ends with the last drive selected. PrintFirstSamples selects none itself, so drive 1
  // is chosen again here.
  if (count > 0) rv->put_driveNum(1);
}

void PrintFirstSamples(IRipvane* rv) {
  rv->RefreshCD();
  LONG tracks = 0;
  rv->get_trackCount(&tracks);
  std::printf("trackCount = %ld\n", tracks);
  if (tracks == 0) return;
  // Changed only after PrintSettings has shown the original value, and not restored afterwards.
  rv->put_driveSpinUpTime(0);
  rv->OpenTrack(1);
  LONG open = 0;
  rv->get_Status(&open);
  // Success is judged by Status, not by OpenTrack's return value; anything but 1 leaves before
  // ReadTrack and CloseTrack.
  if (open != 1) return;
  SAFEARRAY* samples = nullptr;
  rv->ReadTrack(4, &samples);
  if (samples != nullptr) {
    LONG lower = 0;
    // With lower at 0, an upper of -1 describes an empty array, so the loop prints nothing unless
    // a real bound is stored.
    LONG upper = -1;
    SafeArrayGetLBound(samples, 1, &lower);
    SafeArrayGetUBound(samples, 1, &upper);
    std::printf("track 1, first samples (left, right):");
    // Values are interleaved left, right, so the index moves by two. Four samples with bounds 0 to
    // 7 give pairs at 0, 2, 4 and 6; the i + 1 test keeps an odd last value from being read as
    // half a pair.
    for (LONG i = lower; i + 1 <= upper; i += 2) {
      short left = 0;
      short right = 0;
      SafeArrayGetElement(samples, &i, &left);
      LONG next = i + 1;
      SafeArrayGetElement(samples, &next, &right);
      std::printf(" (%d, %d)", left, right);
    }
    std::printf("\n");
    // The caller owns the returned array, so it is destroyed here, after the last element has been
    // copied out.
    SafeArrayDestroy(samples);
  }
  rv->CloseTrack();
}

int Run(const wchar_t* progId) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) {
    std::fprintf(stderr, "cpp_client: %ls is not registered (0x%08lX)\n", progId,
                 static_cast<unsigned long>(hr));
    return 1;
  }
  IRipvane* rv = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IRipvane,
                        reinterpret_cast<void**>(&rv));
  if (FAILED(hr)) {
    std::fprintf(stderr, "cpp_client: %ls cannot be created (0x%08lX)\n", progId,
                 static_cast<unsigned long>(hr));
    return 1;
  }
  std::printf("created %ls\n", progId);
  PrintSettings(rv);
  PrintDrives(rv);
  PrintFirstSamples(rv);
  // The same object answers for IRipvane2, which adds whole, offset-corrected, verifiable rips.
  IRipvane2* rv2 = nullptr;
  // A control without this interface is no error: the block is skipped and Run still returns 0. On
  // success rv2 holds its own reference, released separately from rv.
  if (SUCCEEDED(rv->QueryInterface(IID_IRipvane2, reinterpret_cast<void**>(&rv2)))) {
    VARIANT_BOOL whole = VARIANT_FALSE;
    LONG offset = 0;
    rv2->get_wholeTrack(&whole);
    rv2->get_readOffset(&offset);
    // The flag is printed as a number, so a true wholeTrack shows as -1.
    std::printf("IRipvane2: wholeTrack %d, readOffset %ld\n", whole, static_cast<long>(offset));
    rv2->Release();
  }
  rv->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring progId = L"KestrinRipvane.Ripvane";
  if (argc > 1) {
    // Length -1 makes the count include the terminator: "ab" gives 3, the string gets 2
    // characters, and the second call writes the third over the string's own terminator. An empty
    // argument gives 1 and a failure 0, so both keep the default.
    int size = MultiByteToWideChar(CP_ACP, 0, argv[1], -1, nullptr, 0);
    if (size > 1) {
      progId.assign(static_cast<size_t>(size - 1), L'\0');
      MultiByteToWideChar(CP_ACP, 0, argv[1], -1, progId.data(), size);
    }
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  // Run releases its interface pointers before it returns, as they must be gone before
  // CoUninitialize.
  int code = Run(progId.c_str());
  CoUninitialize();
  return code;
}
