#pragma once
// The demo recorder's live sources: an appsrc of a shared pipeline fed from a loop of encoded
// units, each when it is due by the clock, as the appsrc asks for data.

#include <recfixture/RecFixture.h>

#include <gst/gst.h>

#include <vector>

namespace dud::demorecorder {

// How often a feed its pipeline stopped is looked for.
constexpr guint kFeedCheckMs = 250;

// Feeds the appsrc named `name` in `bin` (nothing when it has none) with `units` (kept by the
// caller while the bin lives) over and over, one each `periodUs`. A feed that its stream stopped
// (a pad downstream refused a unit as flushing) while the pipeline plays on is started again from
// `context`, which the caller runs; one that an end of stream or an error stopped stays stopped.
// The check ends with the appsrc.
void feedLoop(GstElement* bin, const char* name, const std::vector<test::EncodedFrame>* units, gint64 periodUs,
              GMainContext* context);

} // namespace dud::demorecorder
