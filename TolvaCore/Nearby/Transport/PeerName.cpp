/*
 * Chooses, stores and invents the name under which this device appears to others. Saving and
 * reading share one defaults key, so what save accepts is what current finds next; without a
 * usable stored name, current falls back to the host's. The random names come from a fixed word
 * list and are only returned, not stored.
 */
#include "TolvaCore/Nearby/Transport/PeerName.h"

#include "Platform/Nearby/InstanceName.h"

#include "VeskKitCore/Text/StringUtilities.h"

#include <QRandomGenerator>
#include <QSysInfo>

namespace Tolva::Multipeer::PeerName {

const VeskKitCore::Defaults::Key& key()
{
    static const VeskKitCore::Defaults::Key peerName(QStringLiteral("Peer Name"));
    return peerName;
}

QString current(const QString& hostName)
{
    const std::optional<QString> stored = VeskKitCore::Defaults::stringFor(key());
    if (stored && !VeskKitCore::isBlank(*stored))
        return *stored;
    // "studio.local" gives "studio"; a host name that is empty or begins with a dot gives an empty
    // label, and so "Linux".
    const QString label = hostName.section(u'.', 0, 0);
    return label.isEmpty() ? QStringLiteral("Linux") : label;
}

QString current()
{
    return current(QSysInfo::machineHostName());
}

bool save(const QString& name)
{
    if (VeskKitCore::isBlank(name))
        return false;
    VeskKitCore::Defaults::setString(Nearby::firstCharacters(name, 60), key());
    return true;
}

const QStringList& adjectives()
{
    // Each piece of the literal but the last ends in a space: without it two words would fuse, and
    // a space after the last would add an empty word.
    static const QStringList words = QStringLiteral(
        "Atrocious Marvelous Brilliant Absent Hazy Enigmatic Glorious Bewildering Serene Mysterious Luminous Phantom "
        "Radiant Whimsical Sublime Eerie Vibrant Melancholic Wondrous Faint Bold Daunting Charming Elusive Spectral "
        "Majestic Dazzling Shadowy Impressive Vague Fantastic Glimmering Ethereal Thunderous Shimmering Gracious Fabled "
        "Dreamy Spooky Breathtaking Uncanny Magnificent Cursed Stellar Silent Fierce Cryptic Glittering Haunting "
        "Celestial Bewitching Invisible Imposing Tremendous Ghostly Illustrious Frail Dreadful Mischievous Arcane "
        "Otherworldly Striking Unseen Alluring Thundering Enchanted Wicked Gleaming Spirited Silent Daring Lurking "
        "Majestic Wraithlike Trembling").split(u' ');
    return words;
}

QString random(const QString& model)
{
    // bounded() draws without modulo bias.
    const QStringList& words = adjectives();
    // 75 words give positions 0 to 74. "Silent" and "Majestic" stand twice, so each is drawn twice
    // as often as another word.
    return words[static_cast<qsizetype>(QRandomGenerator::system()->bounded(static_cast<quint32>(words.size())))] + u' '
           + model;
}

} // namespace Tolva::Multipeer::PeerName
