#include "rawplugin/preview_size_request.h"

namespace pelmora {

namespace {

thread_local std::optional<int> tLeastSide;

// The plug-in's decoder never reduces a preview whose longer side is below this.
constexpr int kEveryPixel = 65535;

} // namespace

IEPreviewSizeRequest::IEPreviewSizeRequest(int leastLongSide)
    : m_previous(tLeastSide)
{
    tLeastSide = leastLongSide <= 0 ? kEveryPixel : leastLongSide;
}

IEPreviewSizeRequest::~IEPreviewSizeRequest()
{
    tLeastSide = m_previous;
}

std::optional<int> IEPreviewSizeRequest::current()
{
    return tLeastSide;
}

} // namespace pelmora
