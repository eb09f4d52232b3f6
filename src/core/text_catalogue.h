#pragma once
// The compiled-in catalogue of the texts the program shows: each has an id, a stable key
// for scripts ("port-opened"), its Chinese text and its English one.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/explanation_list.h"
#include "core/language.h"
#include "core/text_list.h"

namespace qxv {

enum class TextId : uint16_t {
#define QXV_TEXT_ID(name, key, zh, en) name,
    QXV_TEXT_LIST(QXV_TEXT_ID) QXV_EXPLANATION_LIST(QXV_TEXT_ID)
#undef QXV_TEXT_ID
        kNone  // a text outside the catalogue: shown as it is in every language
};

struct CatalogueEntry {
    TextId id;
    const char* key;
    const char* chinese;
    const char* english;
};

// Every entry, in the order of TextId.
std::span<const CatalogueEntry> CatalogueEntries();

// The text in the language (nullptr for kNone).
const char* CatalogueText(TextId id, Language language);
// The text in the display language.
inline const char* DisplayText(TextId id) {
    return CatalogueText(id, DisplayLanguage());
}
// The key scripts see; empty for kNone.
const char* TextKey(TextId id);

}  // namespace qxv
