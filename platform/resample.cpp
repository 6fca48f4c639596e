/*
 * Resizes an image in two passes, one per axis. AxisTaps works out, for each destination index,
 * which source samples count and how much; the horizontal pass applies one such table to every
 * row, and the vertical pass applies the other to the unrounded result. ToByte rounds once, at the
 * very end.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>

namespace {
struct Taps {
    int first;                  // first source index (may be clamped per tap)
    std::vector<double> weight; // normalised to sum 1
};

// Weights for every destination index along one axis.
std::vector<Taps> AxisTaps(int source, int destination) {
    std::vector<Taps> taps(destination);
    double scale = double(destination) / source;
    // Halving 100 samples to 50 gives scale 0.5, stretch 2 and support 4. Index 0 then has its
    // centre at 0.5 and takes the eight taps -3 to 4.
    double stretch = scale < 1.0 ? 1.0 / scale : 1.0; // widen the filter when shrinking
    double support = 2.0 * stretch;
    for (int i = 0; i < destination; ++i) {
        // The halves line up sample centres instead of left edges, so the image does not shift as
        // it is scaled.
        double centre = (i + 0.5) / scale - 0.5;
        int first = static_cast<int>(std::floor(centre - support)) + 1;
        int last = static_cast<int>(std::floor(centre + support));
        Taps& t = taps[i];
        t.first = first;
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            double w = MitchellNetravali((j - centre) / stretch);
            t.weight.push_back(w);
            sum += w;
        }
        // Sampling the filter at whole steps need not sum to exactly 1; dividing by the sum keeps
        // a flat colour flat.
        if (sum != 0.0)
            for (double& w : t.weight)
                w /= sum;
    }
    return taps;
}

uint8_t ToByte(double value) {
    double rounded = std::floor(value + 0.5);
    // The filter is negative between 1 and 2, so sharp edges can give sums below 0 or above 255,
    // which a plain cast would not handle.
    return static_cast<uint8_t>(std::clamp(rounded, 0.0, 255.0));
}
} // namespace

double MitchellNetravali(double x) {
    const double B = 1.0 / 3.0, C = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1.0)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) /
               6;
    if (x < 2.0)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x +
                (8 * B + 24 * C)) /
               6;
    return 0.0;
}

std::vector<uint8_t> ResamplePixels(const uint8_t* pixels, int width, int height, int newWidth,
                                    int newHeight) {
    if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0) return {};
    std::vector<Taps> across = AxisTaps(width, newWidth);
    std::vector<Taps> down = AxisTaps(height, newHeight);

    // Across: height rows of newWidth pixels, kept in floating point.
    std::vector<double> middle(size_t(newWidth) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * width * 4;
        for (int x = 0; x < newWidth; ++x) {
            const Taps& t = across[x];
            double sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weight.size(); ++k) {
                // Taps outside the row repeat its edge pixel: with first at -3, the taps -3 to -1
                // all read column 0.
                int sx = std::clamp(t.first + int(k), 0, width - 1);
                for (int c = 0; c < 4; ++c)
                    sum[c] += t.weight[k] * row[sx * 4 + c];
            }
            double* out = &middle[(size_t(y) * newWidth + x) * 4];
            for (int c = 0; c < 4; ++c)
                out[c] = sum[c];
        }
    }

    // Down, into bytes.
    std::vector<uint8_t> result(size_t(newWidth) * newHeight * 4);
    for (int y = 0; y < newHeight; ++y) {
        const Taps& t = down[y];
        for (int x = 0; x < newWidth; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weight.size(); ++k) {
                int sy = std::clamp(t.first + int(k), 0, height - 1);
                const double* in = &middle[(size_t(sy) * newWidth + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += t.weight[k] * in[c];
            }
            uint8_t* out = &result[(size_t(y) * newWidth + x) * 4];
            for (int c = 0; c < 4; ++c)
                out[c] = ToByte(sum[c]);
        }
    }
    return result;
}
