#pragma once
// Shared set-up of the recording reader's tests: a temporary folder, the fake clock and
// recording prompter, the error reports collected, the independent fixture writer, a
// picture box to draw into, and helpers that compare pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "imaging/dib_section.h"
#include "imaging/picture_box.h"
#include "platform/graphics/graphics_kernels.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/fixtures.h"
#include "tests/support/zk3_fixture_writer.h"
#include "tests/support/test_scope.h"

namespace kestrune::ktest {

class ReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.setInnerSize(160, 120);
        handler.ID_string("Public");
    }
    void TearDown() override { handler.Close_File(); }

    // Writes the recording under `name` in the test folder and returns its path.
    std::string write(const Zk3Recording& rec, const std::string& name = "heat.zk3") {
        const std::string path = dir.file(name);
        write_zk3(path, rec);
        return path;
    }

    // Colour value (red low) of the picture box's centre pixel.
    int32_t box_centre() const {
        const QImage& img = box.image();
        const QRgb c = img.pixel(img.width() / 2, img.height() * 3 / 4);
        return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
    }

    // Colour value (red low) of one pixel of the picture box.
    int32_t box_pixel(int x, int y) const {
        const QRgb c = box.image().pixel(x, y);
        return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
    }

    static bool same_pixels(const cDIBSection& a, const cDIBSection& b) {
        return a.has_picture() && b.has_picture() && a.Width() == b.Width() && a.Height() == b.Height() &&
               std::memcmp(a.DIBSectionBitsPtr(), b.DIBSectionBitsPtr(), static_cast<size_t>(a.SizeImage())) == 0;
    }

    // True when the image shows the damaged-frame picture: blue ground, red text.
    static bool shows_damaged_picture(const cDIBSection& img) {
        if (!img.has_picture()) return false;
        if (img.Pixel_Long(0, 0) != 0xFF0000) return false;
        for (int32_t y = 0; y < img.Height(); ++y)
            for (int32_t x = 0; x < img.Width(); ++x)
                if ((img.Pixel_Long(x, y) & 0xFF) > 0x80 && ((img.Pixel_Long(x, y) >> 16) & 0xFF) < 0x80) return true;
        return false;
    }

    test::Program_Scope env{{.traps_armed = false}};  // dog-race mode; traps unarmed
    TempDir dir;
    std::vector<ErrorReportArgs>& reports = env.errors.reports;
    PictureBox box;
    cls_VideoFile_handler handler;
};

}  // namespace kestrune::ktest
