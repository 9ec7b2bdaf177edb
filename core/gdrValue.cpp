#include "core/gdrValue.h"

#include "core/gdrMapFile.h"
#include "core/gdrString.h"

namespace {
constexpr int32_t kSectionKey = 1;
constexpr int32_t kPlainUserValue = 1;
// Older writers put one 32-bit integer item in front of the payload.
constexpr int32_t kLeadingIntUserValue = 2;
} // namespace

bool gdrValue::getText(gdrString& out) const {
    out.assign("");
    return false;
}

bool gdrValue::readNamed(gdrMapFile& file, const char* name) {
    if (file.findKeyedSection(name) < 0)
        return false;
    switch (file.sectionUserValue()) {
    case kLeadingIntUserValue: {
        int32_t ignored = 0;
        file.readInt32(&ignored);
        [[fallthrough]];
    }
    case kPlainUserValue:
        readPayload(file); // a payload that does not read still counts as found
        file.closeSection();
        return true;
    default:
        // Unknown layout: leave the section so the caller's level stays intact.
        file.closeSection();
        return false;
    }
}

bool gdrValue::writeNamed(gdrMapFile& file, const char* name) const {
    if (!file.createKeyedSection(name, kSectionKey, kPlainUserValue))
        return false;
    writePayload(file); // the base payload writes nothing: an empty section
    return file.closeSection();
}
