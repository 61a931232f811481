// What a container sees of the control: its fixed extent, the 12-byte saved state in a stream
// and in a storage, the picture it draws, its view status and its picture as a metafile.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "control/com/tests/com_test_support.h"

namespace control::com::testing {
namespace {

// Checks the control through its COM interfaces alone, so each test creates a control, asks for
// one interface and compares what comes back. Bytes, Saved and StreamOf turn saved state into byte
// vectors and streams, so that the stream and the storage tests can compare whole images. ExtentOf
// reads the size back after calls that should or should not have changed it. Canvas gives the
// drawing tests a bitmap whose pixels can be read, first against fixed probe points and then
// against a played metafile. Order matters throughout: streams are rewound before reading, and
// exclusive streams are released before they are opened again.
std::vector<BYTE> Bytes(IStream* stream) {
  STATSTG stat{};
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here; only the
  // size is wanted.
  EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
  std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER start{};
  // Whoever wrote the stream left its position at the end, where a read would return nothing.
  EXPECT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
  ULONG read = 0;
  // An empty stream skips the read, and the comparison below then holds as 0 with 0.
  if (!bytes.empty()) {
    EXPECT_EQ(S_OK, stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read));
  }
  EXPECT_EQ(bytes.size(), read);
  return bytes;
}

// Appends the value low byte first, whatever the byte order of the machine: 0x300 becomes 00 03 00
// 00.
void PutWord(std::vector<BYTE>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Builds the expected image: three 32-bit words in the order version, width, height, which makes
// the 12 bytes that GetSizeMax must report.
std::vector<BYTE> Saved(uint32_t version, uint32_t cx, uint32_t cy) {
  std::vector<BYTE> bytes;
  PutWord(bytes, version);
  PutWord(bytes, cx);
  PutWord(bytes, cy);
  return bytes;
}

// Hands the stream back through a parameter because the ASSERT macros need a function that returns
// void. TRUE lets the stream free its memory with its last release.
void StreamOf(const std::vector<BYTE>& bytes, Com<IStream>& stream) {
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()));
  ULONG written = 0;
  if (!bytes.empty()) {
    ASSERT_EQ(S_OK, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
  }
  LARGE_INTEGER start{};
  // Writing moved the position to the end; a Load from there would find no data.
  ASSERT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
}

SIZEL ExtentOf(IOleObject* object) {
  // Starting from -1 shows up a GetExtent that reports success without filling in the size.
  SIZEL size{-1, -1};
  EXPECT_EQ(S_OK, object->GetExtent(DVASPECT_CONTENT, &size));
  return size;
}

using PresentationTest = ComTest;

TEST_F(PresentationTest, ExtentIsFixedAtTheNaturalSize) {
  Com<IOleObject> object;
  Create(IID_IOleObject, object);
  const SIZEL natural = ConstructionExtent();
  SIZEL size = ExtentOf(object.get());
  EXPECT_EQ(natural.cx, size.cx);
  EXPECT_EQ(natural.cy, size.cy);

  // Sizes are in HIMETRIC units of 0.01 mm, 2540 to the inch, so 4 x 2 inches is 10160 x 5080.
  struct Case {
    const char* what;
    SIZEL asked;
    HRESULT expected;
  };
  const Case cases[] = {
      {"4 x 2 inches", {10160, 5080}, E_FAIL},
      {"2 x 2 inches, the natural extent", {5080, 5080}, S_OK},
      {"2 x 1 inches", {5080, 2540}, E_FAIL},
      {"empty", {0, 0}, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetExtent takes a pointer to a non-const SIZEL, so it gets a copy and the table stays const.
    SIZEL asked = c.asked;
    EXPECT_EQ(c.expected, object->SetExtent(DVASPECT_CONTENT, &asked));
    // The extent is read again after the accepted size as well as after the refused ones: S_OK
    // must not move it either.
    size = ExtentOf(object.get());
    EXPECT_EQ(natural.cx, size.cx);
    EXPECT_EQ(natural.cy, size.cy);
  }
  EXPECT_EQ(E_POINTER, object->GetExtent(DVASPECT_CONTENT, nullptr));

  // The natural extent the view reports is the size SetExtent accepts, while the view's extent
  // stays the control's own.
  Com<IViewObjectEx> view;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IViewObjectEx, view.OutVoid()));
  // DVEXTENT_CONTENT asks for the natural size itself, not for one fitted to a proposed size, so
  // the proposal can stay at zero.
  DVEXTENTINFO info{sizeof(info), DVEXTENT_CONTENT, {0, 0}};
  SIZEL reported{-1, -1};
  ASSERT_EQ(S_OK, view->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &info, &reported));
  EXPECT_EQ(5080, reported.cx);
  EXPECT_EQ(5080, reported.cy);
  EXPECT_EQ(S_OK, object->SetExtent(DVASPECT_CONTENT, &reported));
  // Cleared so that the values left from the loop above cannot satisfy the checks below.
  size = SIZEL{-1, -1};
  ASSERT_EQ(S_OK, view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size));
  EXPECT_EQ(natural.cx, size.cx);
  EXPECT_EQ(natural.cy, size.cy);
}

TEST_F(PresentationTest, SavedStateIsTheVersionAndTheExtent) {
  Com<IPersistStreamInit> persist;
  Create(IID_IPersistStreamInit, persist);
  // A new control is initialised either by InitNew or by Load, and must have had one of them
  // before it is asked to save.
  ASSERT_EQ(S_OK, persist->InitNew());
  CLSID clsid{};
  ASSERT_EQ(S_OK, persist->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_Ripvane, clsid));
  ULARGE_INTEGER max{};
  ASSERT_EQ(S_OK, persist->GetSizeMax(&max));
  EXPECT_EQ(12u, max.QuadPart);

  Com<IStream> stream;
  // Starts from an empty stream, so the comparison below also fails if Save writes a single byte
  // more than the 12.
  StreamOf({}, stream);
  ASSERT_EQ(S_OK, persist->Save(stream.get(), TRUE));
  const SIZEL natural = ConstructionExtent();
  EXPECT_EQ(Saved(0x300, natural.cx, natural.cy), Bytes(stream.get()));
}

TEST_F(PresentationTest, LoadTakesTheExtentOfThisVersionOrOlderOnly) {
  const SIZEL natural = ConstructionExtent();
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    bool loads;
  };
  // Cut to 8 bytes, the stream still holds the version and the width of 1000 but no height. A Load
  // that stored the width before finding the end would show in the extent.
  std::vector<BYTE> truncated = Saved(0x300, 1000, 500);
  truncated.resize(8);
  // The rows around 0x300 pin the limit itself. 0xFFFFFFFF would be -1 in a signed comparison and
  // pass for an older version, so the version has to be compared unsigned.
  const Case cases[] = {
      {"this version", Saved(0x300, 3000, 700), true},
      {"an older version", Saved(0x200, 3000, 700), true},
      {"a newer version", Saved(0x301, 3000, 700), false},
      {"a much newer version", Saved(0xFFFFFFFF, 3000, 700), false},
      {"a truncated stream", truncated, false},
      {"an empty stream", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a control of its own; an extent loaded by an earlier row would otherwise hide
    // a failure or look like one.
    Com<IPersistStreamInit> persist;
    Create(IID_IPersistStreamInit, persist);
    Com<IStream> stream;
    StreamOf(c.bytes, stream);
    const HRESULT hr = persist->Load(stream.get());
    Com<IOleObject> object;
    ASSERT_EQ(S_OK, persist->QueryInterface(IID_IOleObject, object.OutVoid()));
    // Read after failed loads too, because a refused stream must leave the control with the extent
    // it was constructed with.
    const SIZEL size = ExtentOf(object.get());
    if (c.loads) {
      EXPECT_EQ(S_OK, hr);
      EXPECT_EQ(3000, size.cx);
      EXPECT_EQ(700, size.cy);
    } else {
      // Accepts whichever failure code comes, since these rows fail for different reasons; the
      // code for a newer version is checked after the loop.
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
      EXPECT_EQ(natural.cx, size.cx);
      EXPECT_EQ(natural.cy, size.cy);
    }
  }
  // A newer version is refused with E_FAIL in particular.
  Com<IPersistStreamInit> persist;
  Create(IID_IPersistStreamInit, persist);
  Com<IStream> stream;
  StreamOf(Saved(0x301, 1, 1), stream);
  EXPECT_EQ(E_FAIL, persist->Load(stream.get()));
}

TEST_F(PresentationTest, StorageKeepsTheSameBytesInAContentsStream) {
  Com<ILockBytes> bytes;
  // The compound file lives in global memory, so the test leaves nothing on disk.
  ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Out()));
  Com<IStorage> storage;
  ASSERT_EQ(S_OK, StgCreateDocfileOnILockBytes(bytes.get(),
                                               STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                               0, storage.Out()));
  {
    // The scope releases the control, and with it what it holds of the storage, before the stream
    // is opened below for exclusive use.
    Com<IPersistStorage> persist;
    Create(IID_IPersistStorage, persist);
    ASSERT_EQ(S_OK, persist->InitNew(storage.get()));
    ASSERT_EQ(S_OK, persist->Save(storage.get(), TRUE));
    // Ends the save sequence that Save began. A null storage says that the control goes on with
    // the one it already has.
    ASSERT_EQ(S_OK, persist->SaveCompleted(nullptr));
  }
  {
    Com<IStream> contents;
    // Opening fails if a stream of this name was not written or is still open elsewhere, so this
    // also checks that the control let go of it.
    ASSERT_EQ(S_OK, storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                        contents.Out()));
    const SIZEL natural = ConstructionExtent();
    EXPECT_EQ(Saved(0x300, natural.cx, natural.cy), Bytes(contents.get()));
  }
  // A stream with another extent loads into a new control through the storage.
  {
    Com<IStream> contents;
    // STGM_CREATE replaces the stream the control saved. The scope closes it again before Load,
    // which could not open it while this exclusive handle lives.
    ASSERT_EQ(S_OK,
              storage->CreateStream(L"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0,
                                    0, contents.Out()));
    // An extent unlike the natural one proves that the size read at the end came from the stream.
    const std::vector<BYTE> saved = Saved(0x300, 2000, 400);
    ULONG written = 0;
    ASSERT_EQ(S_OK, contents->Write(saved.data(), static_cast<ULONG>(saved.size()), &written));
  }
  Com<IPersistStorage> persist;
  Create(IID_IPersistStorage, persist);
  ASSERT_EQ(S_OK, persist->Load(storage.get()));
  Com<IOleObject> object;
  ASSERT_EQ(S_OK, persist->QueryInterface(IID_IOleObject, object.OutVoid()));
  const SIZEL size = ExtentOf(object.get());
  EXPECT_EQ(2000, size.cx);
  EXPECT_EQ(400, size.cy);
}

// A 32-bit memory bitmap for the control to draw into, cleared to one colour.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF background) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, with its first row at the top like the device
    // coordinates.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The DC's first bitmap is kept because it has to be selected back before the new one can be
    // deleted.
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    // GDI does not delete a bitmap that is selected into a DC, so the old one goes back in first;
    // the DC itself goes last.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // GetPixel takes logical coordinates, so x and y are pixels only while the DC maps one unit to
  // one pixel from an origin of zero.
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST_F(PresentationTest, DrawsAFilledOutlinedBoxWithItsCaptionCentred) {
  Com<IViewObjectEx> view;
  Create(IID_IViewObjectEx, view);
  DWORD status = 0;
  ASSERT_EQ(S_OK, view->GetViewStatus(&status));
  EXPECT_EQ(static_cast<DWORD>(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND), status);

  const COLORREF background = RGB(1, 2, 3);  // a colour neither system colour will be
  const COLORREF face = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF outline = GetSysColor(COLOR_APPWORKSPACE);
  // With equal colours the probes below could not tell the edge from the inside.
  ASSERT_NE(face, outline);

  // The box lies at (10, 5)-(250, 30) in device units. The container may hand over its DC in
  // device units, or with a mapping of its own and the bounds in its logical units: the picture
  // is the same, and the DC comes back as it was handed over.
  struct Mapping {
    const char* what;
    bool scaled;
    RECTL bounds;
  };
  // Both rows name the same pixels. In the second, x = 120 maps to (120 - 100) / 2 = 10 and 600 to
  // 250, while y = 10 maps to 5 and 60 to 30.
  const Mapping mappings[] = {
      {"device units", false, {10, 5, 250, 30}},
      {"two logical units a pixel, origin moved", true, {120, 10, 600, 60}},
  };
  for (const Mapping& m : mappings) {
    SCOPED_TRACE(m.what);
    // Wide enough for the caption in any of the usual system fonts: its opaque background
    // would otherwise cover the outline.
    Canvas canvas(280, 40, background);
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    if (m.scaled) {
      // The mode comes first: the window and viewport extents are ignored in the fixed mapping
      // modes.
      SetMapMode(canvas.dc(), MM_ANISOTROPIC);
      SetWindowExtEx(canvas.dc(), 2, 2, nullptr);
      SetViewportExtEx(canvas.dc(), 1, 1, nullptr);
      SetWindowOrgEx(canvas.dc(), 100, 0, nullptr);
    }
    // Taken after the mapping is set up and before Draw, so that the comparisons below show only
    // what Draw itself leaves changed.
    const int mapMode = GetMapMode(canvas.dc());
    const UINT align = GetTextAlign(canvas.dc());
    const COLORREF textBackground = GetBkColor(canvas.dc());
    const HGDIOBJ pen = GetCurrentObject(canvas.dc(), OBJ_PEN);
    const HGDIOBJ brush = GetCurrentObject(canvas.dc(), OBJ_BRUSH);
    const RECTL bounds = m.bounds;
    ASSERT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc(),
                               &bounds, nullptr, nullptr, 0));
    EXPECT_EQ(mapMode, GetMapMode(canvas.dc()));
    EXPECT_EQ(align, GetTextAlign(canvas.dc()));
    EXPECT_EQ(textBackground, GetBkColor(canvas.dc()));
    EXPECT_EQ(pen, GetCurrentObject(canvas.dc(), OBJ_PEN));
    EXPECT_EQ(brush, GetCurrentObject(canvas.dc(), OBJ_BRUSH));
    // Pixels are read in device units.
    SetMapMode(canvas.dc(), MM_TEXT);
    SetWindowOrgEx(canvas.dc(), 0, 0, nullptr);

    struct Probe {
      const char* where;
      int x, y;
      COLORREF expected;
    };
    // Right and bottom bounds are exclusive, as usual in GDI: the box to 250 and 30 has its last
    // column at 249 and its last row at 29. Each edge is probed on both sides, so an outline two
    // pixels wide or shifted by one fails.
    const Probe probes[] = {
        {"top left corner", 10, 5, outline},
        {"top right corner", 249, 5, outline},
        {"bottom right corner", 249, 29, outline},
        {"bottom left corner", 10, 29, outline},
        {"top edge", 130, 5, outline},
        {"right edge", 249, 17, outline},
        {"bottom edge", 130, 29, outline},
        {"left edge", 10, 17, outline},
        {"inside, top left", 11, 6, face},
        {"inside, bottom right", 248, 28, face},
        {"left of the box", 9, 17, background},
        {"right of the box", 250, 17, background},
        {"above the box", 130, 4, background},
        {"below the box", 130, 30, background},
    };
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.where);
      EXPECT_EQ(p.expected, canvas.At(p.x, p.y));
    }

    // The caption: ink inside the box only, centred on the box's middle.
    long inkLeft = 1000, inkRight = -1, inkCount = 0;
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        const COLORREF c = canvas.At(x, y);
        // Ink is whatever has none of the three known colours, which also takes in the blended
        // edge pixels of smoothed glyphs.
        if (c == face || c == outline || c == background) continue;
        ++inkCount;
        EXPECT_TRUE(x > 10 && x < 249 && y > 5 && y < 29) << x << "," << y;
        inkLeft = std::min<long>(inkLeft, x);
        inkRight = std::max<long>(inkRight, x);
      }
    }
    ASSERT_GT(inkCount, 0);
    // The middle is (10 + 250) / 2 = 130. The tolerance of 3 leaves room for the blank margins
    // that a font puts around its first and last letters.
    EXPECT_NEAR((inkLeft + inkRight) / 2.0, 130.0, 3.0);
    // The baseline lies 4 below the middle, at (5 + 30) / 2 + 4 = 21: the first letter, a capital
    // without descender, stands on it.
    int firstGlyphBottom = -1;
    // Runs down the leftmost ink column and keeps the last row with ink, which is the foot of the
    // first letter.
    for (int y = 0; y < canvas.height(); ++y) {
      const COLORREF c = canvas.At(inkLeft, y);
      if (c != face && c != outline && c != background) firstGlyphBottom = y;
    }
    // A glyph stands on the baseline with its lowest pixels in the row above it, hence 20 for a
    // baseline at 21.
    EXPECT_EQ(20, firstGlyphBottom);

    // Only the content aspect is drawn; another one has to be refused with its own error code.
    EXPECT_EQ(DV_E_DVASPECT, view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, canvas.dc(),
                                        &bounds, nullptr, nullptr, 0));
  }
}

TEST_F(PresentationTest, PictureComesAsAMetafile) {
  Com<IDataObject> data;
  Create(IID_IDataObject, data);
  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(DV_E_FORMATETC, data->QueryGetData(&text));
  FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  EXPECT_EQ(S_OK, data->QueryGetData(&picture));

  STGMEDIUM medium{};
  ASSERT_EQ(S_OK, data->GetData(&picture, &medium));
  ASSERT_EQ(static_cast<DWORD>(TYMED_MFPICT), medium.tymed);
  // The medium carries a global memory handle to a METAFILEPICT, not the metafile handle itself,
  // so it has to be locked to reach hMF.
  auto* header = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
  ASSERT_NE(nullptr, header);
  const SIZEL natural = ConstructionExtent();
  // In this mode xExt and yExt give the suggested size in HIMETRIC, which is why they can be
  // compared with the extent directly.
  EXPECT_EQ(MM_ANISOTROPIC, header->mm);
  EXPECT_EQ(natural.cx, header->xExt);
  EXPECT_EQ(natural.cy, header->yExt);
  // Without a buffer the call returns the size in bytes, and 0 for a handle that is no metafile.
  EXPECT_GT(GetMetaFileBitsEx(header->hMF, 0, nullptr), 0u);

  // Played back at the control's size in pixels, the metafile gives the very picture the
  // control draws on screen there, caption included.
  HDC screen = GetDC(nullptr);
  // Converts 0.01 mm units to pixels: 5080 at 96 pixels per inch gives 5080 * 96 / 2540 = 192.
  const int width = MulDiv(natural.cx, GetDeviceCaps(screen, LOGPIXELSX), 2540);
  const int height = MulDiv(natural.cy, GetDeviceCaps(screen, LOGPIXELSY), 2540);
  ReleaseDC(nullptr, screen);
  const COLORREF background = RGB(1, 2, 3);
  Canvas drawn(width, height, background), played(width, height, background);
  Com<IViewObject> view;
  ASSERT_EQ(S_OK, data->QueryInterface(IID_IViewObject, view.OutVoid()));
  const RECTL bounds{0, 0, width, height};
  ASSERT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, drawn.dc(), &bounds,
                             nullptr, nullptr, 0));
  // For an anisotropic picture the player chooses the size: the viewport extent stretches the
  // metafile over the whole canvas. It must be set before playing.
  SetMapMode(played.dc(), MM_ANISOTROPIC);
  SetViewportExtEx(played.dc(), width, height, nullptr);
  ASSERT_TRUE(PlayMetaFile(played.dc(), header->hMF));
  // Ink is counted besides the differences, because two pictures that both lack the caption would
  // match as well.
  int differing = 0, ink = 0;
  const COLORREF face = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF outline = GetSysColor(COLOR_APPWORKSPACE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF c = played.At(x, y);
      if (c != drawn.At(x, y)) ++differing;
      if (c != face && c != outline && c != background) ++ink;
    }
  }
  EXPECT_EQ(0, differing);
  EXPECT_GT(ink, 20);  // the caption is there, legible, not shrunk to a dot
  // The header, and hMF read through it, are valid only up to here. GetData made the caller owner
  // of the medium, and releasing it frees the metafile and the memory block.
  GlobalUnlock(medium.hMetaFilePict);
  ReleaseStgMedium(&medium);
}

}  // namespace
}  // namespace control::com::testing
