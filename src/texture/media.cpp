// The media record's life cycle: creation, deep copies, post-processing and release.
#include "texture/media.h"

#include <algorithm>

#include "foundation/chi2.h"
#include "foundation/qvx_mem.h"
#include "texture/pigment.h"

namespace {

constexpr double NO_CHANNEL = 0.0;  // a channel of exactly this value is absent

// Exact comparison on red, green and blue only: a colour that is set solely in its other two
// channels counts as absent, and a negative value counts as present.
bool Has_Colour(const Colour& colour)
{
    return colour[pRED] != NO_CHANNEL || colour[pGREEN] != NO_CHANNEL || colour[pBLUE] != NO_CHANNEL;
}

// The variance that sample count i + 1 must stay below, scaled so that the last entry is the medium's
// Variance at its confidence.
void Make_Sample_Thresholds(Media_Struct& media)
{
    Free_Counted_Array(media.Sample_Threshold);
    // Copy_Media works out the length by this same formula, so the two must change together; a
    // Max_Samples of 0 or below still gives one entry.
    const size_t count = media.Max_Samples > 1 ? static_cast<size_t>(media.Max_Samples) : 1;
    media.Sample_Threshold = New_Counted_Array<double>(count, "sample threshold list");
    // One sample leaves no degree of freedom for chdtri, so the table is allocated but not filled.
    if (media.Max_Samples <= 1)
        return;
    const double c = chdtri(media.Max_Samples - 1, media.Confidence);
    // A quantile of zero would make the division overflow, so a tiny fraction of Variance stands
    // in.
    const double scale = c > 0.0 ? media.Variance / c : media.Variance * 1e-10;
    for (size_t i = 0; i < count; i++)
        media.Sample_Threshold[i] = scale * chdtri(static_cast<double>(i + 1), media.Confidence);
}

}  // namespace

Media_Struct* Create_Media()
{
    return New_Counted<Media_Struct>("media");
}

Media_Struct* Copy_Media(const Media_Struct* list)
{
    Media_Struct* first = nullptr;
    Media_Struct** tail = &first;
    for (const Media_Struct* media = list; media != nullptr; media = media->Next) {
        Media_Struct* copy = Create_Media();
        *copy = *media;
        // The record assignment also copied the source's pointers. Next is cut here, and the
        // threshold table and density are replaced below, because two owners of one block would
        // free it twice.
        copy->Next = nullptr;
        if (media->Sample_Threshold != nullptr) {
            const size_t count = media->Max_Samples > 1 ? static_cast<size_t>(media->Max_Samples) : 1;
            copy->Sample_Threshold = New_Counted_Array<double>(count, "sample threshold list");
            std::copy_n(media->Sample_Threshold, count, copy->Sample_Threshold);
        }
        copy->Density = Copy_Pigment(media->Density);
        *tail = copy;
        // tail holds the address of the link to fill next, which keeps the order and needs no
        // special case for the first record.
        tail = &copy->Next;
    }
    return first;
}

void Destroy_Media(Media_Struct* list)
{
    while (list != nullptr) {
        // Next has to be read before the record is freed.
        Media_Struct* next = list->Next;
        Free_Counted_Array(list->Sample_Threshold);
        Destroy_Pigment(list->Density);
        Delete_Counted(list);
        list = next;
    }
}

void Post_Media(Media_Struct* list)
{
    for (Media_Struct* media = list; media != nullptr; media = media->Next) {
        // All five channels are combined, for example absorption 0.2 with scattering 0.4 at
        // Scattering_Extinction 0.5 gives 0.4.
        for (int c = 0; c < 5; c++)
            media->Extinction[c] =
                static_cast<float>(media->Absorption[c] + media->Scattering_Extinction * media->Scattering[c]);
        media->Use_Absorption = Has_Colour(media->Absorption);
        media->Use_Emission = Has_Colour(media->Emission);
        media->Use_Scattering = Has_Colour(media->Scattering);
        // Derived from the two flags and not from Extinction, so scattering with a
        // Scattering_Extinction of 0 still sets it.
        media->Use_Extinction = media->Use_Absorption || media->Use_Scattering;
        media->Is_Constant = media->Density == nullptr;
        Make_Sample_Thresholds(*media);
        if (media->Density != nullptr)
            Post_Pigment(media->Density);
    }
}

void Transform_Density(Pigment_Struct* density, const Transform_Struct* trans)
{
    for (Pigment_Struct* pigment = density; pigment != nullptr; pigment = pigment->Next)
        Transform_Tpattern(pigment, trans);
}

void Transform_Media(Media_Struct* list, const Transform_Struct* trans)
{
    for (Media_Struct* media = list; media != nullptr; media = media->Next)
        Transform_Density(media->Density, trans);
}
