#include "convert/output_decisions.h"

#include "codecs/xmp_decisions_edit.h"
#include "convert/decision_sidecar.h"
#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

void applySidecarDecisions(TIOParamsVals& params, const std::string& source)
{
    const DecisionRead read = DecisionStore().read(source, false);
    if (read.origin != DecisionOrigin::Sidecar)
        return;
    XmpDecisionFields fields;
    fields.hasRating = true;
    fields.rating = read.decision.rating;
    fields.hasLabel = read.decision.label != ColourLabel::None;
    fields.label = std::string(colourLabelName(read.decision.label));
    try {
        params.XMP_INFO = SetXmpDecisions(params.XMP_INFO, fields);
    } catch (const PelmoraError&) {
        // The source's own packet cannot be parsed: it is carried as it is, without the
        // sidecar's decisions, rather than replaced by a packet of two properties.
    }
}

} // namespace pelmora
