/*
 * Builds goal photos from the recording. Compose_Goal_Photo fills a picture-sized RGB32 canvas
 * with the back colour and draws the frame or field the recording makes over it. It then adds the
 * line and the optional sample data and scales the result to the shown size. Compose_Goal_Photos
 * calls it once per ranked row, after clamping each stored goal frame.
 */
#include "race/goal_photos.h"

#include <QPainter>
#include <algorithm>
#include <limits>
#include <string>

#include "core/errors.h"
#include "core/time_helpers.h"
#include "header/xml_text.h"
#include "imaging/device_context.h"
#include "imaging/dib_section.h"
#include "imaging/drawing.h"
#include "race/image_time.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

bool fits_16(int32_t v) {
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// The line as the picture's line drawing draws it: antialiased, 2 pixels wide, solid. A
// line whose ends do not fit 16 bits is not drawn.
void draw_line(const DeviceContext& dc, const Line_Ends& l, int32_t colour) {
    // PointInt takes 16-bit coordinates, so a line beyond that range is skipped rather than
    // truncated.
    if (!fits_16(l.top.x) || !fits_16(l.top.y) || !fits_16(l.bottom.x) || !fits_16(l.bottom.y)) return;
    const PointInt p1{static_cast<int16_t>(l.top.x), static_cast<int16_t>(l.top.y)};
    const PointInt p2{static_cast<int16_t>(l.bottom.x), static_cast<int16_t>(l.bottom.y)};
    DrawWuLine(dc, p1, p2, Long_To_RGBQuad(colour), 2, false);
}

}  // namespace

QImage Compose_Goal_Photo(cls_VideoFile_handler& file, int32_t image, const Goal_Photo_View& view) {
    if (view.picture.isEmpty()) return {};
    QImage canvas(view.picture, QImage::Format_RGB32);
    // This fill is all that shows where the recording makes no image (made is null).
    canvas.fill(colour_to_qcolor(view.back_colour));
    DcObjects objects;
    const DeviceContext dc{&canvas, false, &objects};
    const cDIBSection* made = view.fields ? file.Make_RGB_Field(image) : file.Make_RGB_frame(image);
    if (made) made->Draw_Over(dc);
    if (view.line) draw_line(dc, *view.line, view.line_colour);
    // Drawn after the image is made, so the values written are those of this image.
    if (view.sample_data) Draw_Sample_Data(dc, file, view.fields);
    if (view.shown.isEmpty() || view.shown == canvas.size()) return canvas;
    // Because the aspect ratio is ignored, the photo is always exactly view.shown in size.
    return canvas.scaled(view.shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::vector<Goal_Photo> Compose_Goal_Photos(cls_VideoFile_handler& file, const Result_Array& rows,
                                            const Goal_Photo_View& view) {
    std::vector<Goal_Photo> photos;
    for (int i = 1; i <= kResult_Rows; ++i) {
        const int16_t box = rows[static_cast<size_t>(i - 1)].Box;
        // This is a break, not a skip: rows after the first unusable one get no photo, even if
        // their boxes have times.
        if (box < 1 || box > 6 || file.Kest_Heat_time(box, false) == 0) break;
        // A stored frame outside the recording is taken as its nearest end, as the slider
        // takes a value outside its range.
        const int32_t last = Slider_Images(file.num_Frames(), view.fields);
        // max(last, 1) keeps the upper bound from falling below 1 on an empty recording. With last
        // = 500, a stored 0 gives 1 and a stored 900 gives 500.
        const int32_t image = std::clamp<int32_t>(file.Kest_heat_frame(box), 1, std::max(last, 1));
        photos.push_back({i, box, Compose_Goal_Photo(file, image, view)});
    }
    return photos;
}

void Draw_Sample_Data(const DeviceContext& dc, cls_VideoFile_handler& file, bool fields) {
    const std::string last_capture = file.Last_Capture_time();
    int64_t last = 0;
    try {
        // A capture text that is not numeric, or whose parse throws, leaves last at 0.
        if (xmltext::is_numeric(last_capture)) last = xmltext::parse_number(last_capture, INT32_MIN, INT32_MAX);
    } catch (const RuntimeError&) {
    }
    const int32_t start_events = file.Start_HDMI_events(1);
    const int32_t events = file.Capture_HDMI_events();
    const std::string lines[] = {
        "Creation date = " + file.Creation_date(),
        "Last capture = " + Display_Mill_Time(last, false),
        "Quality = " + std::to_string(file.ZK3_Compression_Quality()),
        "fps = " + std::to_string(file.Measured_fps()) + (fields ? " Interlaced" : " Progressive"),
        "JPG size = " + std::to_string(file.ZK3_JPEG_Size()),
        "Start HDMI events = " + std::to_string(start_events),
        "Capture local = " + Display_Mill_Time(file.ZK3_Capture_local(), false),
        "Capture mill = " + std::to_string(file.ZK3_Capture_mill()),
        "Capture HDMI events = " + std::to_string(events),
        "Elapsed HDMI events = " + std::to_string(int64_t{events} - start_events),
        "Capture delta = " + std::to_string(file.ZK3_Capture_Delta()),
        "HD Frame  = " + std::to_string(file.ZK3_Displayed_Frame()),
        "HD Field  = " + std::to_string(file.ZK3_Displayed_Field()),
        "RGB checksum =  " + std::to_string(file.RGB_Checksum()),
    };
    QString text;
    for (const std::string& l : lines) {
        if (!text.isEmpty()) text += QStringLiteral("\r\n");
        text += QString::fromStdString(l);
    }
    QPainter p;
    // Nothing is drawn when painting on the surface cannot begin.
    if (!dc.begin(p)) return;
    QFont font(QStringLiteral("Times"));
    font.setPointSize(dc.width() < 400 ? 12 : 16);
    p.setFont(font);
    // On a surface 480 pixels high, the text starts at y = 4.
    const int y = int(dc.height() * 0.01);
    // The 10000 by 10000 rectangle gives the text room to be measured unwrapped, and the box fits
    // the text, so the fill covers only its area.
    const QRect box = p.boundingRect(QRect(0, y, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text);
    p.fillRect(box, colour_to_qcolor(0xFF0000));
    p.setPen(colour_to_qcolor(0x00FFFF));
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    p.end();
}

}  // namespace kestrune
