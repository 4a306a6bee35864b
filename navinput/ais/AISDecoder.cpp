/*
 * Turns "VDM" and "VDO" sentences into changes of the targets in the AIS model. The fields of a
 * sentence go to the assembler; once a message is complete it is decoded and handed, by kind, to
 * one of three apply methods, which look the target up by MMSI, write its fields and signal the
 * change. Redraws are requested both before and after a write, to cover the old and the new
 * appearance. The "VDO" handler runs the same path first and then does its own-vessel work on the
 * target that comes back.
 */
#include "navinput/ais/AISDecoder.h"

#include "navinput/ais/AISModel.h"
#include "navinput/nmea/NMEA.h"

namespace marlix {

AISDecoder::AISDecoder(AISModel* model) : model_(model ? model : AISModel::ais()) {}

// An installed filter replaces the show flag and is not combined with it; a filter that should
// respect the flag has to test it itself.
bool AISDecoder::shown(const AISPosition& position) const
{
    return showPosition_ ? showPosition_(position) : position.show();
}

// Runs after the apply methods have written their fields, so the hook sees the finished update.
void AISDecoder::finish(AISPosition& position)
{
    model_->positionChanged(&position);
    if (targetUpdated_)
        targetUpdated_(position);
}

AISPosition* AISDecoder::updateBinaryVDM(std::string_view sentence)
{
    const auto field = [&](std::uint32_t i) { return NMEA::field(sentence, i); };
    return processVD(false, field(1), field(2), field(3), field(4), field(5), field(6));
}

AISPosition* AISDecoder::updateBinaryVDO(std::string_view sentence)
{
    const auto field = [&](std::uint32_t i) { return NMEA::field(sentence, i); };
    AISPosition* target = processVD(true, field(1), field(2), field(3), field(4), field(5), field(6));
    if (!target)
        return nullptr;
    if (!target->own()) {
        // The own vessel stays hidden until the user shows it in the table.
        if (shown(*target))
            model_->setNeedsDisplayForAISPosition(target);
        // The redraw has to be requested before this: with the default filter, shown() is false
        // once the flag is cleared. Setting the own mark keeps later reports out of this block, so
        // a user's choice to show the vessel is not undone.
        target->setShow(false);
        target->setOwn(true);
        model_->positionChanged(target);
    }
    // Tests the values held by the target, not those of this message, so a static message of the
    // own vessel can pass as well.
    if (target->sog() != AISPosition::kMissing && target->cog() != AISPosition::kMissing && ownReport_)
        ownReport_(*target);
    return target;
}

AISPosition* AISDecoder::processVD(bool own, std::string_view count, std::string_view number,
                                   std::string_view sequence, std::string_view channel, std::string_view payload,
                                   std::string_view fillBits)
{
    const std::optional<AISPayload> complete = assembler_.processVD(own, count, number, sequence, channel, payload, fillBits);
    if (!complete)
        return nullptr;
    // Decoding fails only when the bits are too few for an MMSI. A type the table does not use
    // passes here as Kind::Other and ends in processITU.
    const std::optional<AISMessage> message = AISMessage::decode(*complete);
    return message ? processITU(*message) : nullptr;
}

AISPosition* AISDecoder::processITU(const AISMessage& message)
{
    AISPosition* target = nullptr;
    switch (message.kind) {
    case AISMessage::Kind::PositionReport:
        target = applyPositionReport(message);
        break;
    case AISMessage::Kind::StaticVoyage:
        target = applyStaticVoyage(message);
        break;
    case AISMessage::Kind::StaticData:
        target = applyStaticData(message);
        break;
    case AISMessage::Kind::Other:
        return nullptr;
    }
    // Any other channel text, such as "1" or an empty field, leaves the stored channel alone. The
    // apply methods know nothing of the channel, so a change needs its own signal here.
    if (target && (message.channel == "A" || message.channel == "B")) {
        const std::uint32_t channel = message.channel == "A" ? 1 : 2;
        if (target->channel() != channel) {
            target->setChannel(channel);
            model_->positionChanged(target);
        }
    }
    return target;
}

AISPosition* AISDecoder::applyPositionReport(const AISMessage& m)
{
    // The target is returned even when the report has no position, so that processITU can still
    // record the channel.
    AISPosition* t = model_->aisPositionWithMMSI(static_cast<std::int32_t>(m.mmsi));
    // A report without a position (either coordinate not available) changes nothing: a
    // target with half a position would get a distance and could raise the proximity alarm.
    if (!m.hasPosition())
        return t;
    // Class B headings are not decoded, so for type 18 the heading is neither compared nor
    // written.
    const bool classA = m.type != 18;
    const NavPoint at{static_cast<float>(m.position.x), static_cast<float>(m.position.y)};
    // A repeated report skips both redraw requests, but the date, the distance and the signals
    // below are still brought up to date.
    const bool unchanged = t->longitude() == static_cast<float>(at.x) && t->latitude() == static_cast<float>(at.y)
        && t->sog() == m.speed && t->cog() == m.course && (!classA || t->hdg() == m.heading);

    if (!unchanged && shown(*t))
        model_->setNeedsDisplayForAISPosition(t);
    t->setPositionOnGPS(at);
    t->markDate();
    t->setSog(m.speed);
    t->setCog(m.course);
    if (classA)
        t->setHdg(m.heading);
    t->setEquipmentClass(classA ? 1 : 2);
    // Needs the position set above, and comes before finish() so that the hook finds the distance
    // already updated.
    model_->updateDistance(t);
    finish(*t);
    if (!unchanged && shown(*t))
        model_->setNeedsDisplayForAISPosition(t);
    return t;
}

AISPosition* AISDecoder::applyStaticVoyage(const AISMessage& m)
{
    AISPosition* t = model_->aisPositionWithMMSI(static_cast<std::int32_t>(m.mmsi));
    if (shown(*t))
        model_->setNeedsDisplayForAISPosition(t);
    t->markDate();
    t->setType(m.shipType);
    // The decoder yields only characters from space to "_", so Latin-1 conversion loses nothing.
    t->setCallSign(QString::fromLatin1(m.callSign));
    t->setDestination(QString::fromLatin1(m.destination));
    t->setLength(m.lengthFeet());
    t->setBeam(m.beamFeet());
    const NavPoint reference = m.referencePointFeet();
    t->setReferencePoint(QPointF(reference.x, reference.y));
    t->setName(QString::fromLatin1(m.name));
    t->setEquipmentClass(1);
    finish(*t);
    if (shown(*t))
        model_->setNeedsDisplayForAISPosition(t);
    return t;
}

AISPosition* AISDecoder::applyStaticData(const AISMessage& m)
{
    AISPosition* t = model_->aisPositionWithMMSI(static_cast<std::int32_t>(m.mmsi));
    if (shown(*t))
        model_->setNeedsDisplayForAISPosition(t);
    // The two parts arrive as separate messages. Each writes only its own fields, so part B does
    // not wipe the name that part A brought.
    if (m.part == 0) {
        t->setName(QString::fromLatin1(m.name));
    } else if (m.part == 1) {
        t->setType(m.shipType);
        t->setCallSign(QString::fromLatin1(m.callSign));
        t->setLength(m.lengthFeet());
        t->setBeam(m.beamFeet());
        const NavPoint reference = m.referencePointFeet();
        t->setReferencePoint(QPointF(reference.x, reference.y));
    }
    finish(*t);
    if (shown(*t))
        model_->setNeedsDisplayForAISPosition(t);
    return t;
}

} // namespace marlix
