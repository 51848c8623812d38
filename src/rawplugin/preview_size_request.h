#pragma once

#include <optional>

namespace pelmora {

// While one lives on a thread, the plug-in reads made on that thread that ask for the embedded
// preview (RAW_GETEXIFTHUMBNAIL) get it reduced no further than `leastLongSide` pixels on its
// longer side, or with every pixel it has for 0, instead of the thumbnail-sized default. A
// request of the thread rather than a record key: it is how a view asks, not what a file holds.
class IEPreviewSizeRequest {
public:
    explicit IEPreviewSizeRequest(int leastLongSide);
    ~IEPreviewSizeRequest();
    IEPreviewSizeRequest(const IEPreviewSizeRequest&) = delete;
    IEPreviewSizeRequest& operator=(const IEPreviewSizeRequest&) = delete;

    // The least longer side asked for on this thread (a very large number for every pixel).
    static std::optional<int> current();

private:
    std::optional<int> m_previous;
};

// The name under which the plug-in asks for it.
inline constexpr const char* kIEPreviewLeastSideKey = "RAW_PREVIEWLEASTSIDE";

} // namespace pelmora
