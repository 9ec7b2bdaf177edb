#pragma once

#include <cstdint>

class gdrString;
class gdrMapFile;

// Root of the engine's typed values: a type code and a payload size.
class gdrTypedObject {
public:
    virtual ~gdrTypedObject() = default;
    virtual int32_t typeId() const { return -1; }
    virtual int32_t byteSize() const { return -1; }
};

// Typed value base: an assigned flag, a text form, ordering, and reading and
// writing of the value as a keyed section of a section file. Every operation
// has a neutral behaviour that value classes override where they need to.
class gdrValue : public gdrTypedObject {
public:
    gdrValue() = default;
    gdrValue(const gdrValue&) : gdrTypedObject() {} // a copy starts unassigned
    gdrValue& operator=(const gdrValue&) { return *this; }

    virtual bool getText(gdrString& out) const;
    virtual void clear() {}
    virtual void assign(const gdrValue& /*other*/) {}
    virtual void assignCopy(const gdrValue& /*value*/) {}
    virtual int32_t compare(const gdrValue& /*other*/) const { return -1; }
    virtual void touch() {}
    virtual void toText(gdrString& /*out*/) const {}
    virtual void fromText(const gdrString& /*text*/) {}
    virtual int32_t reserved() const { return 0; }
    virtual bool readPayload(gdrMapFile& /*file*/) { return false; }
    virtual bool writePayload(gdrMapFile& /*file*/) const { return false; }

    // Keyed section (key 1, user value 1) framing the payload. readNamed also
    // takes user value 2 (one int32 item before the payload) and is false for
    // a missing section or another user value (the section is left again);
    // the payload's own result is not looked at. writeNamed is false when the
    // file takes no section.
    bool readNamed(gdrMapFile& file, const char* name);
    bool writeNamed(gdrMapFile& file, const char* name) const;

    bool isUnassigned() const { return m_assigned == 0; }
    bool isAssigned() const { return m_assigned != 0; }

protected:
    void setAssigned(bool assigned) { m_assigned = assigned ? 1 : 0; }

private:
    uint8_t m_assigned = 0;
};
