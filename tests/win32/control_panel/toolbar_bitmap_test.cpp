// The toolbar strip as quimbal.dll carries it: resource 102 read back whole
// and decoded here, independently of the tool that drew it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "test_machine.h"

namespace {

// Five images of 16 pixels at half a byte each make a stored row of 40 bytes, and 15 rows make the
// 600 bytes of pixels that the size check below counts on.
constexpr int IMAGE_WIDTH = 16;
constexpr int IMAGE_HEIGHT = 15;
constexpr int IMAGE_COUNT = 5;

// Indexes into STANDARD_PALETTE, as pixel() returns them: entry 4 has blue 128 alone, entry 9 red
// 255 alone.
enum Colour : int { BLACK = 0, DARK_BLUE = 4, LIGHT_GREY = 7, RED = 9 };

constexpr std::array<RGBQUAD, 16> STANDARD_PALETTE = {{
    {0, 0, 0, 0},     {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},   {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},   {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
}};  // blue, green, red as a bitmap stores them

// Points straight into the resource inside the loaded module and copies nothing, so a Strip must
// be gone before its module is freed. Header, palette and pixels follow one another without gaps.
class Strip {
public:
    // When the resource is missing, header_ stays null and size_ zero. The palette and pixel
    // readers need a header, so the caller checks header() first, as SetUp does.
    explicit Strip(HMODULE module)
    {
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(2));  // RT_BITMAP
        if (resource == nullptr) {
            return;
        }
        size_ = SizeofResource(module, resource);
        header_ = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, resource)));
    }
    const BITMAPINFOHEADER* header() const { return header_; }
    DWORD size() const { return size_; }
    const RGBQUAD* palette() const { return reinterpret_cast<const RGBQUAD*>(header_ + 1); }
    // A zero biClrUsed stands for the full palette of the bit depth, 16 entries at four bits.
    // pixel() depends on the count, because the pixels start right after the last entry.
    int colourCount() const { return header_->biClrUsed != 0 ? static_cast<int>(header_->biClrUsed) : 16; }

    // Palette index at (x, y) of image `image`, y counted from the top.
    int pixel(int image, int x, int y) const
    {
        const auto* bits = reinterpret_cast<const BYTE*>(palette() + colourCount());
        // Rows are padded to a multiple of four bytes; 80 pixels give (320 + 31) / 32 * 4 = 40.
        // Pixel (3, 0) of image 1 is then in row 14, column 19: byte 14 * 40 + 9 = 569, and its
        // lower half because the column is odd.
        const int stride = (header_->biWidth * 4 + 31) / 32 * 4;
        const int row = header_->biHeight - 1 - y;  // stored bottom row first
        const int column = image * IMAGE_WIDTH + x;
        const BYTE pair = bits[row * stride + column / 2];
        return column % 2 == 0 ? pair >> 4 : pair & 0x0F;
    }

    struct Box {
        // The edges start inside out, so the first matching pixel sets all four. With no match
        // count is 0 and right stays below left, which makes a width computed from the box
        // negative. All four edges are inclusive.
        int left = IMAGE_WIDTH, top = IMAGE_HEIGHT, right = -1, bottom = -1;
        int count = 0;
    };
    Box boxOf(int image, int colour) const
    {
        Box box;
        for (int y = 0; y < IMAGE_HEIGHT; ++y) {
            for (int x = 0; x < IMAGE_WIDTH; ++x) {
                if (pixel(image, x, y) == colour) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                    ++box.count;
                }
            }
        }
        return box;
    }
    // Rows come out in ascending order and once each, since the break leaves a row at its first
    // match; the band count in the reset test depends on both.
    std::vector<int> rowsWith(int image, int colour) const
    {
        std::vector<int> rows;
        for (int y = 0; y < IMAGE_HEIGHT; ++y) {
            for (int x = 0; x < IMAGE_WIDTH; ++x) {
                if (pixel(image, x, y) == colour) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    }

private:
    const BITMAPINFOHEADER* header_ = nullptr;
    DWORD size_ = 0;
};

class ToolbarBitmap : public testing::Test {
protected:
    void SetUp() override
    {
        // Loaded as a data file, the library runs no DllMain and needs none of its imports, yet
        // its resources can be found through the handle.
        module_ = LoadLibraryExA(binaryPath("quimbal.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
        strip_ = std::make_unique<Strip>(module_);
        // A fatal failure here skips the test body but TearDown still runs, so TearDown has to
        // cope with a null module_ and an empty strip_.
        ASSERT_NE(strip_->header(), nullptr) << "no bitmap resource 102";
    }
    void TearDown() override
    {
        // The strip goes first because its header pointer leads into the module that FreeLibrary
        // lets go.
        strip_.reset();
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    const Strip& strip() const { return *strip_; }
    HMODULE module_ = nullptr;
    std::unique_ptr<Strip> strip_;
};

// In the order of the strip from left to right, since pixel() multiplies the value by IMAGE_WIDTH:
// RESET_IMAGE is 4 and starts at column 64.
enum Image { RESUME_IMAGE, PAUSE_IMAGE, NMI_IMAGE, IRQ_IMAGE, RESET_IMAGE };

TEST_F(ToolbarBitmap, IsOneStripOfFiveImagesInFourBitsWithTheStandardPalette)
{
    const BITMAPINFOHEADER& header = *strip().header();
    EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(header.biWidth, IMAGE_COUNT * IMAGE_WIDTH);
    EXPECT_EQ(header.biHeight, IMAGE_HEIGHT);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 4);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    ASSERT_EQ(strip().colourCount(), 16);
    // 40 bytes of header, 64 of palette and 600 of pixels make 704, the least that pixel() needs;
    // a longer resource also passes.
    EXPECT_GE(strip().size(), sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD) + 40u * IMAGE_HEIGHT);
    const auto rgb = [](const RGBQUAD& entry) { return std::array<int, 3>{entry.rgbRed, entry.rgbGreen, entry.rgbBlue}; };
    for (int i = 0; i < 16; ++i) {
        const RGBQUAD& entry = strip().palette()[i];
        const RGBQUAD& standard = STANDARD_PALETTE[i];
        EXPECT_EQ(rgb(entry), rgb(standard)) << "palette entry " << i;
    }

    // GDI accepts it as it is.
    HANDLE loaded = LoadImageW(module_, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(loaded, nullptr);
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section, which LR_CREATEDIBSECTION asks
    // for; a bitmap converted for the display need not keep the four bits checked below.
    ASSERT_EQ(GetObjectW(loaded, sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, IMAGE_COUNT * IMAGE_WIDTH);
    EXPECT_EQ(section.dsBm.bmHeight, IMAGE_HEIGHT);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 4);
    DeleteObject(loaded);
}

TEST_F(ToolbarBitmap, EveryImageIsDrawnOnLightGreyInItsFourColours)
{
    for (int image = 0; image < IMAGE_COUNT; ++image) {
        SCOPED_TRACE("image " + std::to_string(image));
        for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 0}, std::pair{0, 14}, std::pair{15, 14}}) {
            EXPECT_EQ(strip().pixel(image, x, y), LIGHT_GREY) << "corner " << x << "," << y;
        }
        int drawn = 0;
        for (int y = 0; y < IMAGE_HEIGHT; ++y) {
            for (int x = 0; x < IMAGE_WIDTH; ++x) {
                const int colour = strip().pixel(image, x, y);
                EXPECT_TRUE(colour == LIGHT_GREY || colour == BLACK || colour == DARK_BLUE || colour == RED)
                    << colour << " at " << x << "," << y;
                drawn += colour != LIGHT_GREY ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, 10);
    }
}

TEST_F(ToolbarBitmap, ResumeIsATrianglePointingRight)
{
    const Strip::Box black = strip().boxOf(RESUME_IMAGE, BLACK);
    EXPECT_EQ(strip().boxOf(RESUME_IMAGE, DARK_BLUE).count + strip().boxOf(RESUME_IMAGE, RED).count, 0);
    ASSERT_GT(black.count, 20);
    // A full left edge, narrowing to a single tip on the right, halfway down.
    const int middle = (black.top + black.bottom) / 2;
    for (int y = black.top; y <= black.bottom; ++y) {
        EXPECT_EQ(strip().pixel(RESUME_IMAGE, black.left, y), BLACK) << "left edge, row " << y;
    }
    EXPECT_EQ(strip().pixel(RESUME_IMAGE, black.right, middle), BLACK);
    // The tip is one pixel high. A box from row 2 to row 12 has its middle at 7, and rows 6 and 8
    // must then be clear in the last column.
    EXPECT_NE(strip().pixel(RESUME_IMAGE, black.right, middle - 1), BLACK);
    EXPECT_NE(strip().pixel(RESUME_IMAGE, black.right, middle + 1), BLACK);
    EXPECT_NE(strip().pixel(RESUME_IMAGE, black.left + 1, black.top), BLACK);
    EXPECT_NE(strip().pixel(RESUME_IMAGE, black.left + 1, black.bottom), BLACK);
}

TEST_F(ToolbarBitmap, PauseIsAFilledSquare)
{
    const Strip::Box black = strip().boxOf(PAUSE_IMAGE, BLACK);
    const int width = black.right - black.left + 1;
    const int height = black.bottom - black.top + 1;
    EXPECT_GE(width, 6);
    EXPECT_EQ(width, height);
    // Filled means that the count equals the area of the box: a 6 by 6 square needs 36 black
    // pixels, and one gap or one stray pixel breaks the equality.
    EXPECT_EQ(black.count, width * height) << "every pixel of the square is black";
}

// Text in dark blue with the interrupt mark: a red cross over a black line.
void expectInterruptMark(const Strip& strip, int image)
{
    const Strip::Box cross = strip.boxOf(image, RED);
    const Strip::Box line = strip.boxOf(image, BLACK);
    // The smallest diagonal cross, three by three, has five pixels. A failed ASSERT returns from
    // this helper alone, and the calling test goes on.
    ASSERT_GE(cross.count, 5);
    EXPECT_EQ(cross.right - cross.left, cross.bottom - cross.top) << "the cross is as wide as it is tall";
    const int centreX = (cross.left + cross.right) / 2;
    const int centreY = (cross.top + cross.bottom) / 2;
    EXPECT_EQ(strip.pixel(image, centreX, centreY), RED) << "the cross's centre";
    // Red in two opposite corners of its box tells a diagonal cross from an upright one, whose
    // corners are empty.
    EXPECT_EQ(strip.pixel(image, cross.left, cross.top), RED);
    EXPECT_EQ(strip.pixel(image, cross.right, cross.bottom), RED);
    EXPECT_EQ(line.top, line.bottom) << "the line is one row";
    EXPECT_EQ(line.count, line.right - line.left + 1) << "the line is unbroken";
    EXPECT_GT(line.top, cross.bottom) << "the line lies below the cross";
    EXPECT_LE(line.left, cross.left);
    EXPECT_GE(line.right, cross.right);
}

TEST_F(ToolbarBitmap, NmiAndIrqAreThreeLettersAboveTheMark)
{
    for (int image : {NMI_IMAGE, IRQ_IMAGE}) {
        SCOPED_TRACE(image == NMI_IMAGE ? "NMI" : "IRQ");
        expectInterruptMark(strip(), image);
        const Strip::Box text = strip().boxOf(image, DARK_BLUE);
        EXPECT_LT(text.bottom, strip().boxOf(image, RED).top) << "the letters stand above the mark";
        EXPECT_GE(text.right - text.left + 1, 11) << "three letters wide";
    }
    // N's diagonal and M's middle vertex; the middle of I's stem in IRQ.
    EXPECT_EQ(strip().pixel(NMI_IMAGE, 2, 2), DARK_BLUE);
    // The coordinates are exact, so letters moved by a pixel can fail here. The background two
    // rows above M's vertex shows the letter open at the top.
    EXPECT_EQ(strip().pixel(NMI_IMAGE, 8, 3), DARK_BLUE);
    EXPECT_EQ(strip().pixel(NMI_IMAGE, 8, 1), LIGHT_GREY);
    EXPECT_EQ(strip().pixel(IRQ_IMAGE, 2, 3), DARK_BLUE);
    EXPECT_EQ(strip().pixel(IRQ_IMAGE, 1, 3), LIGHT_GREY);
}

TEST_F(ToolbarBitmap, ResetIsTwoLinesOfTextWithTheMarkBesideTheFirst)
{
    expectInterruptMark(strip(), RESET_IMAGE);
    // Two bands of text, RE above SET, with a gap between them.
    const std::vector<int> rows = strip().rowsWith(RESET_IMAGE, DARK_BLUE);
    ASSERT_FALSE(rows.empty());
    int bands = 1;
    int firstBandBottom = rows.front();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A step of more than one row opens a new band. Rows 1 to 5 and 7 to 11 would give two
        // bands, with firstBandBottom left at 5 because it moves only while bands is 1.
        if (rows[i] != rows[i - 1] + 1) {
            ++bands;
        } else if (bands == 1) {
            firstBandBottom = rows[i];
        }
    }
    EXPECT_EQ(bands, 2);
    const Strip::Box cross = strip().boxOf(RESET_IMAGE, RED);
    EXPECT_LE(cross.top, firstBandBottom) << "the mark stands beside the first line";
    int rightOfFirstLine = -1;
    for (int y = rows.front(); y <= firstBandBottom; ++y) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            if (strip().pixel(RESET_IMAGE, x, y) == DARK_BLUE) {
                rightOfFirstLine = std::max(rightOfFirstLine, x);
            }
        }
    }
    EXPECT_LT(rightOfFirstLine, cross.left) << "RE, then the mark to its right";
}

}  // namespace
