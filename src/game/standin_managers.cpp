/*
 * Opens and at once closes a named section for each manager, with no data between.
 */
#include "game/standin_managers.h"

#include "core/serializer.h"

void TPlaceholderGraphic::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"gGraphic");
    section.Close();
}

void TPlaceholderDoc::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"gDoc");
    section.Close();
}
