#pragma once
// Class_JPG_Bench: how long this computer takes to compress one black frame of a crop size
// to JPEG at quality 80 (ten encodes into a 100000-byte buffer, the average in whole
// milliseconds of the tick), and the report over the race window's crop sizes.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/dib_section.h"

namespace kestrune {

class Class_JPG_Bench {
public:
    // Average milliseconds of one compression of an X by Y black image.
    int16_t JPG_Bench(int16_t X, int16_t Y);
    // Times ten compressions of the current image; the average in whole milliseconds. An
    // encoder failure shows "JPEG comp error!" and the run goes on.
    int16_t Compress_DIB();
    int16_t Last_Average() const { return m_Last_Average; }
    // The picture Compress_DIB encodes (a bench may draw into it to time other content).
    cDIBSection& Image() { return m_DIB; }
    // The same ten encodes timed in microseconds of the steady clock, for comparing the
    // benchmark with the bench programs (the report keeps the whole milliseconds).
    double Last_Average_Us() const { return m_Last_Average_Us; }

    static constexpr int32_t kBuffer_Size = 100000;
    static constexpr int32_t kQuality = 80;
    static constexpr int kRuns = 10;

private:
    cDIBSection m_DIB;
    int16_t m_Last_Average = 0;
    double m_Last_Average_Us = 0;
};

// The benchmark report: the heading with the date and time, the computer name, the
// processor text, an empty line, one line per crop-size caption ("400*880 =  3ms") in the
// order given, "---Report end---". Lines joined by CR LF.
std::string JPEG_Bench_Report(const std::vector<std::string>& crop_captions, Class_JPG_Bench& bench);

}  // namespace kestrune
