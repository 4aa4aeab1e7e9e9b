/*
 * Saves and loads the actors as a list of ID-led records closed by ID -1, in one pass for the
 * voice switches and another for the remaining fields. Loading merges into the map: actors absent
 * from the list stay, and neither pass changes the fields of the other.
 */
#include "engine/actor_map.h"

#include "core/serializer.h"

namespace {

constexpr int32_t kEndOfActors = -1;

}  // namespace

Actor& ActorMap::FindOrAdd(int32_t id) { return actors_[id]; }

void ActorMap::SerializeVoices(TSerializer& archive) {
    TSerialSection section(archive, u"ActorMap");
    if (archive.IsStoring()) {
        for (auto& [id, actor] : actors_) {
            if (!IsSavedId(id))
                continue;
            archive.WriteInt16(u"ID", id);
            archive.SerializeFlags8(u"Voice", &actor.Voice);
        }
        archive.WriteInt16(u"ID", kEndOfActors);
    } else {
        // A negative ID other than -1 ends the list as well.
        for (int32_t id = archive.ReadInt16(u"ID"); id >= 0; id = archive.ReadInt16(u"ID")) {
            uint8_t voice = 0;
            archive.SerializeFlags8(u"Voice", &voice);
            // A loaded value other than 1 becomes 0, so the field comes out as 0 or 1.
            FindOrAdd(id).Voice = voice == 1;
        }
    }
    section.Close();
}

static void SerializeActor(TSerializer& archive, Actor& actor) {
    TSerialSection section(archive, u"Actor");
    archive.SerializeFlags8(u"Flag", &actor.Flag);
    archive.SerializeColor(u"Color", actor.Color);
    archive.SerializeWString(u"Name", actor.Name);
    archive.SerializeInt32(u"FrameNo", actor.FrameNo);
    section.Close();
}

void ActorMap::SerializeActors(TSerializer& archive) {
    TSerialSection section(archive, u"ActorMap");
    if (archive.IsStoring()) {
        for (auto& [id, actor] : actors_) {
            if (!IsSavedId(id))
                continue;
            archive.WriteInt16(u"ID", id);
            SerializeActor(archive, actor);
        }
        archive.WriteInt16(u"ID", kEndOfActors);
    } else {
        for (int32_t id = archive.ReadInt16(u"ID"); id >= 0; id = archive.ReadInt16(u"ID")) {
            // Read aside first, so a cut record does not leave a half-loaded actor.
            Actor loaded = actors_.count(id) ? actors_[id] : Actor{};
            // The copy starts from the actor already in the map, so Voice, which this record
            // lacks, survives the assignment below.
            SerializeActor(archive, loaded);
            actors_[id] = loaded;
        }
    }
    section.Close();
}
