/*
 * Gives elements and attachments ownership of what they point to, with copies made by the host
 * allocator and releases going back to it under the same kind. Replacements obtain the new object
 * first, then release the old one, then store the pointer. An element's value and its attachment
 * are independent, so filling or counting values leaves attachments alone.
 */
#include "formula/SeriesValue.h"

#include "formula/Allocators.h"

void SeriesAttachment::CopyFrom(const SeriesAttachment* pSource)
{
    if (!pSource || pSource == this)
        return;
    kind = pSource->kind;
    params[0] = pSource->params[0];
    params[1] = pSource->params[1];
    params[2] = pSource->params[2];
    value2 = pSource->value2;
    SetText(pSource->text);
}

CString* SeriesAttachment::SetText(const CString* pText)
{
    // The copy is made before the old text goes: pText may be that text.
    CString* pCopy = pText ? static_cast<CString*>(HostAlloc(pText, kAllocKindStringCopy)) : nullptr;
    ReleaseText();
    text = pCopy;
    return text;
}

void SeriesAttachment::ReleaseText()
{
    if (text)
        HostFree(text, kAllocKindStringCopy);
    text = nullptr;
}

SeriesValue::SeriesValue(const SeriesValue& src) : value(src.value)
{
    // Without a source attachment the member keeps its null initializer.
    if (src.attachment)
        attachment = static_cast<SeriesAttachment*>(HostAlloc(src.attachment, kAllocKindAttachment));
}

SeriesValue& SeriesValue::operator=(const SeriesValue& src)
{
    if (this == &src)
        return *this;
    value = src.value;
    // Copy first: the source attachment may be the one released below.
    SeriesAttachment* pCopy = src.attachment
        ? static_cast<SeriesAttachment*>(HostAlloc(src.attachment, kAllocKindAttachment))
        : nullptr;
    FreeAttachment();
    attachment = pCopy;
    return *this;
}

SeriesValue& SeriesValue::operator=(SeriesValue&& src) noexcept
{
    if (this == &src)
        return *this;
    value = src.value;
    SeriesAttachment* pTaken = src.attachment;
    src.attachment = nullptr;
    // If both elements held the same pointer, freeing it here would leave the one stored below
    // dangling.
    if (pTaken != attachment)
        FreeAttachment();
    attachment = pTaken;
    return *this;
}

void SeriesValue::FreeAttachment() noexcept
{
    if (attachment)
        HostFree(attachment, kAllocKindAttachment);
    attachment = nullptr;
}

SeriesAttachment* SeriesValue::SetAttachment(const SeriesAttachment* pRecord, BOOL bForce)
{
    SeriesAttachment* pNew = nullptr;
    // Without an allocation function pNew stays null, yet the old attachment is still released
    // below.
    if (g_pfnAllocByKind && (pRecord || bForce))
        pNew = static_cast<SeriesAttachment*>(HostAlloc(pRecord, kAllocKindAttachment));
    FreeAttachment();
    attachment = pNew;
    return attachment;
}

void FillSeriesValues(SeriesValue* data, int count, double fill) noexcept
{
    if (!data)
        return;
    for (int i = 0; i < count; ++i)
        data[i].value = fill;
}

int CountLeadingInvalid(const SeriesValue* data, int count) noexcept
{
    if (!data || count <= 0)
        return 0;
    int i = 0;
    // A NaN does not equal the marker and so ends the run; marker, marker, 5, marker gives 2.
    while (i < count && IsNoData(data[i].value))
        ++i;
    return i;
}
