#pragma once

#include <cstdint>

namespace pelmora {

// Progress callback: `sender` is the object that started the work, `percent` 0..100.
using TIEProgressEvent = void (*)(void* sender, int percent);

// Shared by an encoder and its caller. The abort flag is owned by the caller; encoders poll it
// once per row and set it themselves when a stream write falls short.
struct TProgressRec {
    TIEProgressEvent fOnProgress = nullptr;
    void* Sender = nullptr;
    int64_t val = 0; // running count of units done
    double per1 = 0; // percent per unit: percent = val * per1
    bool* Aborting = nullptr;

    bool aborted() const { return Aborting != nullptr && *Aborting; }
    void abort()
    {
        if (Aborting != nullptr)
            *Aborting = true;
    }
    // Counts one unit done and reports the new percentage.
    void step()
    {
        ++val;
        report(static_cast<int>(static_cast<double>(val) * per1));
    }
    void report(int percent) const
    {
        if (fOnProgress != nullptr)
            fOnProgress(Sender, percent);
    }
};

} // namespace pelmora
