/*
 * Expands the text lists into a table indexed by TextId. The enum expands the same lists in the
 * same order, so an id is its entry's position.
 */
#include "core/text_catalogue.h"

namespace qxv {

namespace {

constexpr CatalogueEntry kEntries[] = {
#define QXV_TEXT_ENTRY(name, key, zh, en) {TextId::name, key, zh, en},
    QXV_TEXT_LIST(QXV_TEXT_ENTRY) QXV_EXPLANATION_LIST(QXV_TEXT_ENTRY)
#undef QXV_TEXT_ENTRY
};

static_assert(std::size(kEntries) == static_cast<size_t>(TextId::kNone));

}  // namespace

std::span<const CatalogueEntry> CatalogueEntries() {
    return kEntries;
}

// An id past the table gives nullptr here, but an empty string in TextKey.
const char* CatalogueText(TextId id, Language language) {
    const auto index = static_cast<size_t>(id);
    if (index >= std::size(kEntries)) {
        return nullptr;
    }
    return language == Language::kEnglish ? kEntries[index].english : kEntries[index].chinese;
}

const char* TextKey(TextId id) {
    const auto index = static_cast<size_t>(id);
    return index < std::size(kEntries) ? kEntries[index].key : "";
}

}  // namespace qxv
