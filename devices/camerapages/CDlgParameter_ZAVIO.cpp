#include "CDlgParameter_ZAVIO.h"

#include "SupportLists.h"

#include <devices/CCamObj_ZAVIO.h>

#include <QComboBox>

using namespace dud::devices;

CDlgParameter_ZAVIO::CDlgParameter_ZAVIO(CCamObj_ZAVIO* camera) : CDlgParameter_PIXORD(camera, "CDlgParameter_ZAVIO") {}

CDlgParameter_ZAVIO::~CDlgParameter_ZAVIO() = default;

int32_t CDlgParameter_ZAVIO::initialLowProfile() const {
    // The stored number is a position in the camera's profile list; one outside the list reads
    // as no profile (the defaults) rather than as an entry the list does not count.
    const int32_t index = storedInt("DefaultProfileID", 0);
    return index >= 0 && index < profileCount() ? index : -1;
}

void CDlgParameter_ZAVIO::fillQualities() {
    m_quality = fillRangeList(m_ctl.quality, supportMinMax("/root/Support/Quality"), "quality");
    fillRangeList(m_ctl.lowQuality, m_quality, "low quality");
    selectClamped(m_ctl.quality, storedInt("Compression", 0), m_quality);
    selectClamped(m_ctl.lowQuality, storedInt("LowCompression", 0), m_quality);
}

void CDlgParameter_ZAVIO::fillGains() {
    fillNamedList(m_ctl.inputGain, support(), "InputGain");
    selectDataOrFirst(m_ctl.inputGain, storedInt("InputGain", 0));
    fillNamedList(m_ctl.outputGain, support(), "OutputGain");
    selectDataOrFirst(m_ctl.outputGain, storedInt("OutputGain", 0));
}

void CDlgParameter_ZAVIO::restoreStreamValues(int32_t) {
    // Low Rate Control, Low Quality and both bitrates keep the operator's choices.
    selectDataOrFirst(m_ctl.rateControl, storedInt("RateControl", 0));
    selectClamped(m_ctl.quality, storedInt("Compression", 0), m_quality);
}
