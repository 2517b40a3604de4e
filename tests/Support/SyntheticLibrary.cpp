// Song rows shaped like a real library, the same for a given seed everywhere, for tests and benchmarks.
#include "Support/SyntheticLibrary.h"

#include "TolvaKernel/Database/DatabaseMigrator.h"
#include "TolvaKernel/Database/DatabasePool.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/RecordColumns.h"

#include <SQLiteCpp/Savepoint.h>
#include <SQLiteCpp/Statement.h>

#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace TestSupport {

namespace {

// Its own generator rather than <random>'s distributions, whose results differ between standard
// libraries: the same seed gives the same library everywhere.
class Random {
public:
    // Mixing the seed with two constants gives seed 0 a non-zero starting state as well.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull ^ 0xD1B54A32D192ED03ull) {}

    // The SplitMix64 step: the state moves on by a fixed odd constant and the output is a
    // scrambled copy of it. Every choice in the generator uses up draws from this one sequence, so
    // adding, removing or reordering a draw changes everything generated after it.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits scaled by 2^-53, which a double holds exactly: the result may be 0 but never
    // reaches 1, so scaling it by n and truncating stays below n.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    bool chance(double probability) { return unit() < probability; }
    // Scales the upper 32 bits to the bound by multiply and shift instead of a remainder. With
    // upper bits 0x80000000 and a bound of 10 the result is 5. The bound must fit in 32 bits, and
    // a bound of 0 gives 0, which is no valid index into an empty list.
    std::size_t below(std::size_t bound) { return std::size_t(((next() >> 32) * std::uint64_t(bound)) >> 32); }
    // Both ends are included: between(8, 16) is 8 + below(9). high must not be less than low.
    int between(int low, int high) { return low + int(below(std::size_t(high - low + 1))); }
    // Index skewed towards the front of a list: the first entries are the common ones.
    std::size_t skewed(std::size_t bound, double power) { return std::min(bound - 1, std::size_t(std::pow(unit(), power) * double(bound))); }

    // The list is a template argument, so each list gets its own converted copy in the static
    // below. A pick costs one draw whatever the list's length.
    template <const auto& List>
    QString pick()
    {
        // Converted once: most of the generator's time would otherwise go to decoding the same words.
        static const std::vector<QString> texts = [] {
            std::vector<QString> converted;
            for (const char* text : List)
                converted.push_back(QString::fromUtf8(text));
            return converted;
        }();
        return texts[below(texts.size())];
    }
    // For short choices written at the call; these are converted from UTF-8 on each pick, unlike
    // the named lists.
    QString pick(std::initializer_list<const char*> list) { return QString::fromUtf8(*(list.begin() + below(list.size()))); }

private:
    std::uint64_t state_;
};

using Words = std::span<const char* const>;

// An entry is chosen by scaling a draw to the list's length, so adding, removing or moving a word
// here or in the lists below changes the library that a given seed yields.
constexpr const char* englishWords[] = {
    "Love", "Night", "Heart", "Fire", "Rain", "River", "Summer", "Shadow", "Light", "Dream", "Ocean", "Star",
    "Gold", "Silver", "Blue", "Black", "Golden", "Broken", "Midnight", "Electric", "Wild", "Lonely", "Sweet",
    "Cold", "Burning", "Falling", "Running", "Dancing", "Home", "Road", "City", "Lights", "Glass", "Stone",
    "Paper", "Ghost", "Angel", "Devil", "Morning", "Tomorrow", "Yesterday", "Forever", "Echo", "Mirror",
    "Garden", "Window", "Sky", "Moon", "Sun", "Thunder", "Highway", "Heaven", "Storm", "Winter", "Autumn",
    "Spring", "Smoke", "Velvet", "Neon", "Northern", "Southern", "Little", "Young", "Last", "First", "Secret",
    "Hidden", "Silent", "Holy", "Crazy", "Wonder", "Machine", "Kingdom", "Island", "Desert", "Harbour", "Tide",
    "Wave", "Dust", "Bones", "Crown", "Wolf", "Bird", "Horse", "Tiger", "Satellite", "Radio", "Memory",
    "Stranger", "Lover", "Children", "Sister", "Brother", "Mother", "Rose", "Honey", "Sugar", "Whisky", "Train",
    "Station", "Bridge", "Tower", "Castle", "Street", "Avenue", "Dreams", "Tonight", "Again", "Alone", "Away",
    "Down", "Inside", "Outside", "Over", "Under", "Everything", "Nothing", "Somebody", "Nobody", "Always",
};
constexpr const char* accentedWords[] = {
    "Corazón", "Canción", "Mañana", "Noche", "Días", "Música", "Pájaro", "Último", "Camión", "Fiesta", "Sueño",
    "Árbol", "Océano", "Niña", "Jardín", "Café", "Été", "Rêve", "Forêt", "Âme", "Mélodie", "Château", "Cœur",
    "Lumière", "Fenêtre", "Straße", "Über", "Schön", "Träume", "Mädchen", "Grün", "Nächte", "Hoppípolla",
    "Ágætis", "Sæglópur", "Fjöll", "Ljós", "Hjarta", "Søvn", "Drøm", "Måne", "Ærø", "Vår", "Saudade", "Coração",
    "Canção", "Irmão", "São", "Łąka", "Źródło", "Życie", "Çiçek", "Gönül", "Şarkı", "Ünder", "Naïve", "Déjà",
};
constexpr const char* greekWords[] = {"Ήλιος", "Θάλασσα", "Αγάπη", "Νύχτα", "Φως", "Καρδιά", "Όνειρο", "Ουρανός",
                                      "Βροχή", "Άνεμος", "Ζωή", "Αστέρι", "Μουσική", "Καλοκαίρι", "Πόλη", "Δρόμος"};
constexpr const char* cyrillicWords[] = {"Звезда", "Ночь", "Любовь", "Город", "Небо", "Весна", "Зима", "Река",
                                         "Солнце", "Ветер", "Дождь", "Мечта", "Песня", "Дорога", "Море", "Свет",
                                         "Лето", "Сердце", "Время", "Огонь", "Тишина", "Ёлка"};
constexpr const char* japaneseWords[] = {"夜", "空", "海", "花", "夢", "雨", "風", "星", "桜", "光", "東京", "青い",
                                         "月", "涙", "恋", "さよなら", "ありがとう", "世界", "未来", "心", "季節",
                                         "ひかり", "カメラ", "メロディー", "ラジオ", "の"};
constexpr const char* koreanWords[] = {"사랑", "밤", "하늘", "바다", "꿈", "별", "봄", "노래", "눈물", "시간", "우리",
                                       "너에게", "그대"};
constexpr const char* chineseWords[] = {"月亮", "愛", "星星", "城市", "夜晚", "時間", "海", "風", "紅豆", "傳奇", "青春"};

// Titles that come back on many albums.
constexpr const char* sharedTitles[] = {"Intro", "Outro", "Interlude", "Home", "Untitled", "Reprise"};

constexpr const char* latinFirstNames[] = {
    "Zoë", "José", "Ólafur", "Björn", "Søren", "François", "Łukasz", "Ángela", "Jürgen", "Anaïs", "Chloé", "Inés",
    "Joaquín", "Raphaël", "Mária", "Nina", "Miles", "Marcus", "Elena", "Sofia", "Lucas", "Emma", "Oliver",
    "Isabel", "Mateo", "Camille", "Hugo", "Léa", "Tomás", "Agnieszka", "Katarzyna", "Sigríður", "Ingrid",
    "Astrid", "Dagný", "Aurélie", "Renée", "Noémie", "Jonas", "Frida", "Matteo", "Giulia", "Pietro", "Chiara",
    "Sean", "Aoife", "Siobhán", "Declan", "Grace", "Henry", "Ruby", "Oscar", "Layla", "Amara", "Kofi", "Ayodele",
    "Nnamdi", "Yasmin", "Omar", "Leila",
};
constexpr const char* latinLastNames[] = {
    "Núñez", "Müller", "Ødegaard", "Kowalczyk", "Sigurðsson", "Gonçalves", "Lefèvre", "Martínez", "García",
    "Fernández", "Hernández", "López", "Pérez", "Sánchez", "Gómez", "Díaz", "Schröder", "Köhler", "Weiß",
    "Jäger", "Bäckström", "Lindqvist", "Sjöberg", "Åberg", "Hansen", "Nielsen", "Dubois", "Moreau", "Laurent",
    "Girard", "Rossi", "Bianchi", "Esposito", "Romano", "Nowak", "Wiśniewski", "Wójcik", "Dvořáková", "Novák",
    "Horváth", "Kovács", "Nagy", "O’Brien", "Murphy", "Kelly", "Walsh", "Smith", "Johnson", "Brown", "Taylor",
    "Davies", "Evans", "Walker", "Wright", "Okafor", "Mensah", "Haddad", "Khalil", "Costa", "Silva",
};
constexpr const char* bandAdjectives[] = {
    "Velvet", "Silver", "Golden", "Electric", "Silent", "Wild", "Broken", "Black", "Blue", "Northern",
    "Midnight", "Lonely", "Crystal", "Holy", "Paper", "Neon", "Burning", "Frozen", "Little", "Young", "Secret",
    "Hollow", "Crimson", "Iron", "Sleeping", "Painted", "Lucky", "Royal", "Savage", "Gentle", "Orange", "Endless",
};
constexpr const char* bandPlurals[] = {
    "Wolves", "Foxes", "Strangers", "Lovers", "Horses", "Ghosts", "Kings", "Sisters", "Brothers", "Machines",
    "Satellites", "Lions", "Tigers", "Ravens", "Pilots", "Sailors", "Dreamers", "Seasons", "Shadows", "Mirrors",
    "Echoes", "Stones", "Waves", "Lights", "Angels", "Saints", "Thieves", "Hearts", "Giants", "Birds", "Rivers",
    "Mountains", "Comets", "Planets", "Keys", "Bells", "Knives", "Roses", "Vandals", "Monks",
};
constexpr const char* spanishLos[] = {"Lobos", "Tigres", "Planetas", "Hermanos", "Caballeros", "Fantasmas", "Piratas",
                                      "Ángeles", "Reyes", "Gatos", "Búhos", "Soñadores", "Marineros", "Cometas"};
// Endings are appended directly to the noun, so they carry their own leading space; the empty one
// leaves the name bare, as in "Los Lobos".
constexpr const char* spanishLosEnds[] = {"", " del Norte", " de la Noche", " Azules", " Salvajes", " del Sur",
                                          " Eléctricos", " de Papel"};
constexpr const char* spanishLa[] = {"Oreja", "Luna", "Casa", "Banda", "Sonora", "Calle", "Noche", "Quinta Estación",
                                     "Vela", "Máquina", "Sirena", "Frontera"};
constexpr const char* spanishLaEnds[] = {"", " Roja", " de Plata", " Azul", " del Mar", " Perdida", " Eterna",
                                         " de Cristal"};
constexpr const char* spanishEl[] = {"Último Tren", "Sueño", "Canto del Loco", "Barrio", "Faro", "Niño", "Jardín",
                                     "Capitán", "Mar", "Río", "Silencio", "Desierto"};
constexpr const char* spanishElEnds[] = {"", " de Madrid", " Eterno", " Dorado", " del Norte", " Perdido"};
constexpr const char* cyrillicFirst[] = {"Алексей", "Мария", "Сергей", "Анна", "Дмитрий", "Ольга",
                                         "Иван", "Наталья", "Михаил", "Екатерина", "Павел", "Татьяна"};
constexpr const char* cyrillicLast[] = {"Смирнов", "Иванова", "Кузнецов", "Попова", "Соколов", "Лебедева",
                                        "Козлов", "Новикова", "Морозов", "Волкова", "Павлов", "Фёдорова"};
constexpr const char* cyrillicBandAdjectives[] = {"Белые", "Синие", "Тихие", "Северные", "Ночные", "Звёздные"};
constexpr const char* cyrillicBandNouns[] = {"Ночи", "Звери", "Города", "Птицы", "Огни", "Ветра"};
constexpr const char* greekFirst[] = {"Γιώργος", "Μαρία", "Νίκος", "Ελένη", "Δημήτρης", "Κατερίνα",
                                      "Γιάννης", "Σοφία", "Κώστας", "Άννα", "Μιχάλης", "Δέσποινα"};
constexpr const char* greekLast[] = {"Παπαδόπουλος", "Νικολάου", "Γεωργίου", "Οικονόμου", "Αλεξίου", "Μαυρίδης",
                                     "Θεοδωράκη", "Βασιλείου", "Καραγιάννης", "Δημητρίου", "Ιωάννου", "Χατζής"};
constexpr const char* japaneseFamily[] = {"坂本", "宇多田", "山下", "中島", "松任谷", "椎名", "久石", "吉田", "佐藤", "高橋",
                                          "田中", "渡辺", "伊藤", "山本", "小林", "加藤", "斎藤", "井上", "木村", "林"};
constexpr const char* japaneseGiven[] = {"龍一", "ヒカル", "達郎", "みゆき", "由実", "林檎", "譲", "美和", "健", "翔",
                                         "結衣", "さくら", "陽菜", "蓮", "大輝", "彩", "葵", "湊", "優", "真央"};
constexpr const char* katakanaFirst[] = {"ブルー", "ナイト", "スター", "ミラー", "ガラス", "サニー", "シルバー"};
constexpr const char* katakanaSecond[] = {"ハーツ", "ボーイズ", "ガールズ", "ドッグス", "キャッツ", "ライツ"};
constexpr const char* koreanFamily[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임"};
constexpr const char* koreanGiven[] = {"민지", "서연", "지훈", "하늘", "수빈", "태양", "은비", "도윤", "예린", "준호"};
constexpr const char* chineseFamily[] = {"王", "李", "張", "劉", "陳", "楊", "黃", "周", "吳", "林"};
constexpr const char* chineseGiven[] = {"菲", "傑倫", "學友", "芳", "慧", "宇", "婷", "偉", "靜", "明"};

constexpr const char* venues[] = {"the Olympia", "Wembley", "Budokan", "the Fillmore", "Red Rocks", "Montreux",
                                  "the Royal Albert Hall", "Paradiso", "the Palladium"};
constexpr const char* cities[] = {"Tokyo", "Berlin", "Paris", "Reykjavík", "Kraków", "São Paulo", "México", "Москва",
                                  "Athína", "Zürich"};
constexpr const char* retrospectives[] = {"Greatest Hits", "Anthology", "B-Sides & Rarities", "Essential",
                                          "Singles", "Collected"};

// Common ones first: picks are skewed towards the front.
constexpr const char* genres[] = {
    "Rock", "Pop", "Alternative", "Indie", "Electronic", "Hip-Hop", "R&B", "Jazz", "Metal", "Folk",
    "Dance", "Soul", "Classical", "Soundtrack", "Punk", "Country", "Blues", "Ambient", "House", "Techno",
    "Funk", "Singer/Songwriter", "Reggae", "Latin", "World", "Post-Rock", "Shoegaze", "Trip-Hop", "Disco",
    "Experimental", "New Age", "Bossa Nova", "Flamenco", "Chanson", "Schlager", "Gospel", "J-Pop", "K-Pop",
    "C-Pop", "Children’s Music",
};
// These three are positions in genres and must be moved along with it when entries are inserted or
// reordered.
constexpr int classicalGenre = 12;
constexpr int soundtrackGenre = 13;
constexpr int eastAsianPopGenre = 36; // J-Pop, then K-Pop and C-Pop

constexpr const char* classicalComposers[] = {
    "Johann Sebastian Bach", "Ludwig van Beethoven", "Wolfgang Amadeus Mozart", "Antonín Dvořák",
    "Frédéric Chopin", "Pyotr Ilyich Tchaikovsky", "Claude Debussy", "Erik Satie", "Béla Bartók", "Edvard Grieg",
    "Camille Saint-Saëns", "Sergei Rachmaninoff", "Arvo Pärt", "Leoš Janáček", "Gabriel Fauré", "Maurice Ravel",
    "Johannes Brahms", "Franz Schubert", "Igor Stravinsky", "Manuel de Falla", "Heitor Villa-Lobos",
    "Jean Sibelius", "Μίκης Θεοδωράκης", "Сергей Прокофьев", "武満徹",
};

// The share is the part of all albums in this format. The two arrays run in parallel: one index,
// Album::bitrate, picks both the bit rate and the sample rate that goes with it.
struct Format {
    const char* extension;
    double share;
    std::array<qint64, 3> bitrates;
    std::array<double, 3> sampleRates;
};
// The shares add up to 1. finishAlbum walks them in this order, so the order takes part in what a
// seed yields.
constexpr Format formats[] = {
    {"mp3", 0.45, {128'000, 256'000, 320'000}, {44100.0, 44100.0, 48000.0}},
    {"m4a", 0.25, {256'000, 256'000, 320'000}, {44100.0, 44100.0, 48000.0}},
    {"flac", 0.20, {850'000, 1'000'000, 2'800'000}, {44100.0, 48000.0, 96000.0}},
    {"ogg", 0.04, {160'000, 192'000, 320'000}, {44100.0, 44100.0, 48000.0}},
    {"opus", 0.03, {96'000, 128'000, 160'000}, {48000.0, 48000.0, 48000.0}},
    {"wav", 0.03, {1'411'200, 1'411'200, 2'304'000}, {44100.0, 44100.0, 48000.0}},
};

// japanese, korean and chinese must stay next to each other and in this order: newArtist turns
// their distance from japanese into an offset from J-Pop in the genre list.
enum class Script { latin, spanish, greek, cyrillic, japanese, korean, chinese };

// What is drawn once for an artist and kept across the albums: the script steers the titles, the
// genre most albums' genre, and the songwriter the composer credits.
struct Artist {
    QString name;
    Script script = Script::latin;
    int genre = 0;
    int firstYear = 1960;
    QString songwriter;
    QSet<QString> albumKeys; // lower-cased titles: one artist never has two albums of the same title
};

// The plan of one album, drawn before any song exists. The artist is an index rather than a
// pointer, because the artist list grows while albums are planned. tracks counts one disc, so the
// album holds tracks * discs songs; format indexes formats, and bitrate the three rates within it.
struct Album {
    int artist = -1; // -1: a compilation
    QString title;
    int tracks = 0;
    int discs = 1;
    int genre = 0;
    std::optional<int> year;
    int format = 0;
    int bitrate = 0;
    bool tagged = true;            // false: the files carry no album title
    bool albumArtistTagged = true; // false: nor an album artist
    bool credits = false;          // composers on its tracks
};

// Joins the segments, skipping empty ones together with their separator: {"The", "", "Wolves"}
// gives "The Wolves". The arguments come as a braced list, which the language evaluates from left
// to right, so draws made inside it happen in a fixed order.
QString joined(std::initializer_list<QString> segments, QStringView separator = u" ")
{
    QString text;
    for (const QString& segment : segments) {
        if (segment.isEmpty())
            continue;
        if (!text.isEmpty())
            text += separator;
        text += segment;
    }
    return text;
}

// Works in two passes over one random sequence: first artists and albums are planned until they
// hold enough songs, then the shuffled albums are written out as records. Planning first lets a
// compilation track borrow any planned artist. The names, titles and random state are used up as
// it goes, so an instance is meant for a single run.
class Generator {
public:
    Generator(std::size_t count, std::uint32_t seed) : random_(seed), count_(count) {}

    std::vector<Tolva::SongRecord> run()
    {
        // Reserves the name compilations carry as album artist, in the lower case that names_ is
        // searched by, so that no generated artist can take it.
        names_.insert(QString::fromUtf8(syntheticCompilationArtist).toLower());
        planAlbums();
        std::vector<Tolva::SongRecord> records;
        records.reserve(count_);
        QDateTime added(QDate(2012, 3, 1), QTime(8, 0), Qt::UTC);
        // The plan usually holds more songs than asked for, since it is made of whole albums. The
        // surplus is dropped here and inside emitAlbum, which may cut the last album short.
        for (const Album& album : albums_) {
            if (records.size() >= count_)
                break;
            // From ten minutes to twenty hours between albums. emitAlbum moves the same clock on
            // with each song, so dates added rise through the whole result.
            added = added.addSecs(random_.between(600, 72'000));
            emitAlbum(album, added, records);
        }
        return records;
    }

private:
    // Most artists have one or two albums, a few many: the mean stays near 1.8 so that the artists
    // come to about one per 25 songs.
    int albumCountOfAnArtist()
    {
        // The limits are cumulative: 64% of artists get one album, 23% two, 6% three, 4% four to
        // six, 2.2% seven to nine, and the remaining 0.8% ten or more.
        const double u = random_.unit();
        if (u < 0.64)
            return 1;
        if (u < 0.87)
            return 2;
        if (u < 0.93)
            return 3;
        if (u < 0.97)
            return random_.between(4, 6);
        if (u < 0.992)
            return random_.between(7, 9);
        // Ten to forty albums, leaning to the low end: a draw of 0.5 gives 0.177 * 31 = 5.48, so
        // 15 albums.
        return 10 + int(std::pow(random_.unit(), 2.5) * 31.0);
    }

    void planAlbums()
    {
        // A tenth of the songs, rounded, go to compilations: 100 of 1000, and none when fewer than
        // 5 are asked for. Any count from 1 up leaves at least one song to artists, so at least
        // one artist exists by the time trackArtist picks from the list.
        const std::size_t compilationSongs = std::size_t(std::llround(double(count_) * 0.1));
        const std::size_t artistSongs = count_ - compilationSongs;
        std::size_t planned = 0;
        // Counts songs, not albums, and checks only between artists, so the last artist's albums
        // can go past the target.
        while (planned < artistSongs) {
            const int artist = newArtist();
            const int albumCount = albumCountOfAnArtist();
            // Long careers start early enough to end by 2025.
            int& firstYear = artists_[std::size_t(artist)].firstYear;
            // Albums come about two years apart. An artist with 5 albums starts in 2013 at the
            // latest, so the fifth is from 2021 to 2024. For very long careers the floor of 1960
            // wins, and yearFrom caps the late years.
            firstYear = std::max(1960, std::min(firstYear, 2023 - 2 * albumCount));
            for (int index = 0; index < albumCount; ++index)
                planned += planArtistAlbum(artist, index);
        }
        planned = 0;
        while (planned < compilationSongs)
            planned += planCompilation();
        // A Fisher-Yates shuffle drawn from the generator itself, because std::shuffle leaves its
        // use of random numbers to the library. It mixes compilations, planned last, among the
        // artists' albums; without it the cut at count_ would fall on compilations first.
        for (std::size_t index = albums_.size(); index > 1; --index)
            std::swap(albums_[index - 1], albums_[random_.below(index)]);
    }

    Script drawScript()
    {
        // Cumulative limits again: 82% Latin, 5% Spanish, 3% Cyrillic, 2% Greek, 4% Japanese, 2%
        // Korean and 2% Chinese.
        const double u = random_.unit();
        if (u < 0.82)
            return Script::latin;
        if (u < 0.87)
            return Script::spanish;
        if (u < 0.90)
            return Script::cyrillic;
        if (u < 0.92)
            return Script::greek;
        if (u < 0.96)
            return Script::japanese;
        if (u < 0.98)
            return Script::korean;
        return Script::chinese;
    }

    QString latinPerson() { return random_.pick<latinFirstNames>() + u' ' + random_.pick<latinLastNames>(); }

    // One draw chooses the pattern within the script, and further draws fill in the words. The
    // first is taken even for Greek and Chinese, which have a single pattern. The result may
    // repeat an earlier name; uniqueName sorts that out.
    QString nameIn(Script script)
    {
        const double u = random_.unit();
        switch (script) {
        case Script::latin:
            if (u < 0.32)
                return latinPerson();
            // Half of these have no adjective: the empty string is skipped by joined, giving "The
            // Wolves" rather than two spaces.
            if (u < 0.52)
                return joined({QStringLiteral("The"), random_.chance(0.5) ? random_.pick<bandAdjectives>() : QString(),
                               random_.pick<bandPlurals>()});
            if (u < 0.60) {
                const QString adjective = random_.pick<bandAdjectives>();
                // Chooses the article by the adjective's first letter: "An Electric Garden", but
                // "A Velvet Garden".
                const bool vowel = QStringView(u"AEIOU").contains(adjective.front());
                return joined({vowel ? QStringLiteral("An") : QStringLiteral("A"), adjective, random_.pick<englishWords>()});
            }
            if (u < 0.66)
                return QStringLiteral("the ") + random_.pick<bandPlurals>().toLower();
            if (u < 0.82)
                return joined({random_.pick<bandAdjectives>(), random_.pick<englishWords>()});
            if (u < 0.90)
                return random_.pick<latinFirstNames>() + QStringLiteral(" & the ") + random_.pick<bandPlurals>();
            return random_.pick<accentedWords>() + u' ' + random_.pick<bandPlurals>();
        case Script::spanish:
            if (u < 0.35)
                return QStringLiteral("Los ") + random_.pick<spanishLos>() + random_.pick<spanishLosEnds>();
            if (u < 0.65)
                return QStringLiteral("La ") + random_.pick<spanishLa>() + random_.pick<spanishLaEnds>();
            return QStringLiteral("El ") + random_.pick<spanishEl>() + random_.pick<spanishElEnds>();
        case Script::cyrillic:
            if (u < 0.7)
                return random_.pick<cyrillicFirst>() + u' ' + random_.pick<cyrillicLast>();
            return random_.pick<cyrillicBandAdjectives>() + u' ' + random_.pick<cyrillicBandNouns>();
        case Script::greek:
            return random_.pick<greekFirst>() + u' ' + random_.pick<greekLast>();
        case Script::japanese:
            if (u < 0.6)
                return random_.pick<japaneseFamily>() + random_.pick<japaneseGiven>();
            if (u < 0.8)
                return random_.pick<katakanaFirst>() + random_.pick<katakanaSecond>();
            return QStringLiteral("the ") + random_.pick<bandPlurals>().toLower();
        case Script::korean:
            if (u < 0.7)
                return random_.pick<koreanFamily>() + random_.pick<koreanGiven>();
            return (random_.pick<bandAdjectives>() + u' ' + random_.pick<bandPlurals>()).toUpper();
        case Script::chinese:
            return random_.pick<chineseFamily>() + random_.pick<chineseGiven>();
        }
        // Reached only with a value outside the enumeration, as every script returns above.
        return latinPerson();
    }

    // A name no other artist has, even ignoring case; crowded scripts fall back to Latin names and,
    // for very large libraries, to initials and numbers.
    QString uniqueName(Script& script)
    {
        // Thirty tries in the artist's own script, then ten in Latin.
        for (int attempt = 0; attempt < 40; ++attempt) {
            QString name = nameIn(attempt < 30 ? script : Script::latin);
            if (!names_.contains(name.toLower())) {
                // Told back to the caller, so that an artist who ended up with a Latin name also
                // gets Latin titles.
                if (attempt >= 30)
                    script = Script::latin;
                names_.insert(name.toLower());
                return name;
            }
        }
        script = Script::latin;
        // The first 19 tries use an initial alone, such as "Nina K. Walsh". From 21 on the rising
        // number is appended, as in "Nina K. Walsh 21", so the loop finds a free name in the end.
        for (int number = 2;; ++number) {
            QString name = random_.pick<latinFirstNames>() + u' ' + QChar(u'A' + char16_t(random_.below(26))) +
                           QStringLiteral(". ") + random_.pick<latinLastNames>();
            if (number > 20)
                name += QStringLiteral(" %1").arg(number);
            if (!names_.contains(name.toLower())) {
                names_.insert(name.toLower());
                return name;
            }
        }
    }

    int newArtist()
    {
        Artist artist;
        artist.script = drawScript();
        // Must come before the script is looked at below, since uniqueName may change it to Latin.
        artist.name = uniqueName(artist.script);
        const bool eastAsian =
            artist.script == Script::japanese || artist.script == Script::korean || artist.script == Script::chinese;
        // Six in ten East Asian artists get their own pop genre: for Korean that is 36 + 5 - 4 =
        // 37, K-Pop. The others draw from the whole list, leaning to its front: a draw of 0.5
        // gives 0.287 * 40 = 11.49, so index 11, Soul.
        artist.genre = eastAsian && random_.chance(0.6) ? eastAsianPopGenre + int(artist.script) - int(Script::japanese)
                                                        : int(random_.skewed(std::size(genres), 1.8));
        // From 1960 to 2021. The exponent below 1 leans towards recent years: a draw of 0.5 gives
        // 0.616 * 62 = 38.2, so 1998. planAlbums may still move it earlier for artists with many
        // albums.
        artist.firstYear = 1960 + int(std::pow(random_.unit(), 0.7) * 62.0);
        // A name of exactly two words that does not start with "The " may be a person who writes
        // their own songs, and half the time is taken as one. Otherwise the songwriter is someone
        // else, and one name then recurs as composer across the artist's albums.
        const bool person = artist.script == Script::latin && !artist.name.startsWith(QLatin1String("The ")) &&
                            artist.name.count(u' ') == 1 && random_.chance(0.5);
        artist.songwriter = person ? artist.name : latinPerson();
        artists_.push_back(std::move(artist));
        return int(artists_.size() - 1);
    }

    // One word for a title. Latin mixes in 15% accented words and Spanish 60%, with English for
    // the rest; the other scripts stay within their own lists.
    QString wordIn(Script script)
    {
        switch (script) {
        case Script::latin:
            return random_.chance(0.15) ? random_.pick<accentedWords>() : random_.pick<englishWords>();
        case Script::spanish:
            return random_.chance(0.6) ? random_.pick<accentedWords>() : random_.pick<englishWords>();
        case Script::greek:
            return random_.pick<greekWords>();
        case Script::cyrillic:
            return random_.pick<cyrillicWords>();
        case Script::japanese:
            return random_.pick<japaneseWords>();
        case Script::korean:
            return random_.pick<koreanWords>();
        case Script::chinese:
            return random_.pick<chineseWords>();
        }
        return random_.pick<englishWords>();
    }

    // One to four words; CJK words run together. Now and then a leading article.
    QString phraseIn(Script script, int words)
    {
        // Artists of other scripts title some of their songs in English.
        if (script != Script::latin && script != Script::spanish && random_.chance(0.3))
            script = Script::latin;
        // Taken after the possible switch to Latin, so an English title by a Japanese artist still
        // gets its spaces. Korean is left out, as its words are written apart.
        const bool cjk = script == Script::japanese || script == Script::chinese;
        QString text;
        if (script == Script::latin && random_.chance(0.12))
            text = random_.chance(0.7) ? QStringLiteral("The ") : QStringLiteral("A ");
        else if (script == Script::spanish && random_.chance(0.25))
            text = random_.chance(0.5) ? QStringLiteral("El ") : QStringLiteral("La ");
        for (int index = 0; index < words; ++index) {
            if (index > 0 && !cjk)
                text += u' ';
            text += wordIn(script);
        }
        return text;
    }

    int wordCount()
    {
        // 35% one word, 30% two, 22% three and 13% four.
        const double u = random_.unit();
        return u < 0.35 ? 1 : u < 0.65 ? 2 : u < 0.87 ? 3 : 4;
    }

    std::optional<int> yearFrom(int first, int spread)
    {
        // About one album in seventeen has no year, and then no release date either, since
        // emitAlbum derives the date from the year.
        if (random_.chance(0.06))
            return std::nullopt;
        return std::min(2025, first + random_.between(0, spread));
    }

    void finishAlbum(Album& album)
    {
        album.tracks = random_.between(8, 16);
        double u = random_.unit();
        album.format = 0;
        // Takes each share off the draw until it falls inside one: 0.75 - 0.45 = 0.30, then 0.30 -
        // 0.25 = 0.05, which is below 0.20, so flac. The bound on the index keeps rounding in the
        // shares from running past the last format.
        while (album.format + 1 < int(std::size(formats)) && u >= formats[album.format].share) {
            u -= formats[album.format].share;
            ++album.format;
        }
        // Drawn once for the album, so its songs share one bit rate and sample rate.
        album.bitrate = int(random_.below(3));
    }

    // Plans the artist's album number ordinal, counted from 0, and returns how many songs it
    // holds, which planAlbums adds up. The title is drawn first, as it may need several tries.
    std::size_t planArtistAlbum(int artistIndex, int ordinal)
    {
        Artist& artist = artists_[std::size_t(artistIndex)];
        Album album;
        album.artist = artistIndex;
        for (int attempt = 0; attempt < 20 && album.title.isEmpty(); ++attempt) {
            // A self-titled album can only be the first one. For later albums the same low draws
            // fall through to the live titles, which so rise from 5% to 13%.
            const double u = random_.unit();
            QString title;
            if (ordinal == 0 && u < 0.08)
                title = artist.name;
            else if (u < 0.13)
                title = random_.chance(0.5) ? QStringLiteral("Live at ") + random_.pick<venues>()
                                            : QStringLiteral("Live in ") + random_.pick<cities>();
            else if (u < 0.16)
                title = random_.chance(0.3) ? QStringLiteral("The Best of ") + artist.name : random_.pick<retrospectives>();
            else
                title = phraseIn(artist.script, 1 + int(random_.skewed(3, 1.4)));
            // A title the artist already has leaves album.title empty, and that keeps the loop
            // going.
            if (!artist.albumKeys.contains(title.toLower()))
                album.title = title;
        }
        // After 20 repeats, the volume number keeps this title apart from the artist's other
        // fallback titles, as each album has its own ordinal.
        if (album.title.isEmpty())
            album.title = phraseIn(Script::latin, 2) + QStringLiteral(", Vol. %1").arg(ordinal + 1);
        artist.albumKeys.insert(album.title.toLower());
        album.discs = random_.chance(0.05) ? 2 : 1;
        // 85% keep the artist's genre. The others draw from the whole list and may still land on
        // the same one.
        album.genre = random_.chance(0.85) ? artist.genre : int(random_.skewed(std::size(genres), 1.8));
        // Two years further per album plus up to three: the third album of an artist starting in
        // 1990 is from 1994 to 1997. The ranges overlap, so a later album may carry an earlier
        // year.
        album.year = yearFrom(artist.firstYear + ordinal * 2, 3);
        // The two tags go missing independently, each on 1.5% of the artists' albums. Compilations
        // keep both.
        album.tagged = !random_.chance(0.015);
        album.albumArtistTagged = !random_.chance(0.015);
        // Classical albums always carry composers; about a third of the others do.
        album.credits = album.genre == classicalGenre || random_.chance(0.33);
        finishAlbum(album);
        albums_.push_back(album);
        return std::size_t(album.tracks * album.discs);
    }

    // Plans an album without an artist: album.artist keeps its -1, which the later steps read as
    // the mark of a compilation. Returns its number of songs, as planArtistAlbum does.
    std::size_t planCompilation()
    {
        Album album;
        album.genre = int(random_.skewed(std::size(genres), 1.8));
        for (int attempt = 0;; ++attempt) {
            const int pattern = int(random_.below(7));
            // Read again on every try, because a rejected soundtrack title leaves the album's
            // genre set to Soundtrack.
            const QString genre = QString::fromUtf8(genres[album.genre]);
            QString title;
            switch (pattern) {
            case 0: title = QStringLiteral("Hits of %1").arg(random_.between(1960, 2025)); break;
            case 1: title = genre + QStringLiteral(" Essentials, Vol. %1").arg(random_.between(1, 12)); break;
            case 2: title = QStringLiteral("Café del Mar, Vol. %1").arg(random_.between(1, 30)); break;
            case 3: title = QStringLiteral("Pure ") + genre + QStringLiteral(" %1").arg(random_.between(1, 9)); break;
            case 4: title = QStringLiteral("The Ultimate ") + genre + QStringLiteral(" Collection"); break;
            case 5:
                title = phraseIn(Script::latin, 2) + QStringLiteral(" (Original Motion Picture Soundtrack)");
                album.genre = soundtrackGenre;
                break;
            default:
                title = random_.pick({"Verano", "Été", "Sommer", "Лето", "夏"}) +
                        QStringLiteral(" %1").arg(random_.between(1980, 2025));
                break;
            }
            // Ends the search once plain titles keep colliding. The number is one more than the
            // titles used so far, and that count grows with every compilation, so a numbered title
            // cannot equal an earlier one.
            if (attempt > 30)
                title += QStringLiteral(" (%1)").arg(compilationTitles_.size() + 1);
            // Compilations group by title alone: a repeated title would merge two of them.
            if (!compilationTitles_.contains(title.toLower())) {
                compilationTitles_.insert(title.toLower());
                album.title = title;
                break;
            }
        }
        album.discs = random_.chance(0.1) ? 2 : 1;
        // From 1975 to 2025.
        album.year = yearFrom(1975, 50);
        album.credits = random_.chance(0.2);
        finishAlbum(album);
        albums_.push_back(album);
        return std::size_t(album.tracks * album.discs);
    }

    // The artist as tagged on one track. A compilation track borrows a planned artist, except for
    // 3% that get a name found on no album of its own. 8% of all tracks name a guest, unless the
    // guest drawn is the artist already named.
    QString trackArtist(const Album& album)
    {
        QString name;
        if (album.artist >= 0)
            name = artists_[std::size_t(album.artist)].name;
        else if (random_.chance(0.03))
            name = uniqueCompilationOnlyName();
        else
            name = artists_[random_.below(artists_.size())].name;
        if (random_.chance(0.08)) {
            const Artist& guest = artists_[random_.below(artists_.size())];
            if (guest.name != name)
                name += QStringLiteral(" feat. ") + guest.name;
        }
        return name;
    }

    // The name is recorded as taken but no Artist is added. The artist list therefore keeps its
    // size while songs are written, which emitAlbum relies on for the pointer it holds into it.
    QString uniqueCompilationOnlyName()
    {
        Script script = drawScript();
        return uniqueName(script);
    }

    QString trackTitle(const Album& album, int track, Script script)
    {
        // Tracks are numbered per disc, so each disc of a double album has its own chance of an
        // intro, and of an outro below.
        if (track == 1 && random_.chance(0.04))
            return QStringLiteral("Intro");
        if (track == album.tracks && random_.chance(0.03))
            return QStringLiteral("Outro");
        if (random_.chance(0.02))
            return random_.pick<sharedTitles>();
        // Classical titles follow one pattern in every script, such as "Sonata No. 14 in D Minor:
        // II. Adagio".
        if (album.genre == classicalGenre)
            return QStringLiteral("Sonata No. %1 in %2: %3")
                .arg(random_.between(1, 32))
                .arg(random_.pick({"C Major", "A Minor", "E-flat Major", "D Minor", "F-sharp Minor", "G Major"}))
                .arg(random_.pick({"I. Allegro", "II. Adagio", "III. Scherzo", "IV. Presto", "I. Andante"}));
        QString title = phraseIn(script, wordCount());
        // 3% live, 2% remastered, 2% radio edits and 1% ending in a question mark; the other 92%
        // stay as they are.
        const double u = random_.unit();
        if (u < 0.03)
            title += QStringLiteral(" (Live)");
        else if (u < 0.05)
            title += QStringLiteral(" (Remastered %1)").arg(random_.between(2001, 2024));
        else if (u < 0.07)
            title += QStringLiteral(" - Radio Edit");
        else if (u < 0.08)
            title += u'?';
        return title;
    }

    QString composer(const Album& album, const QString& trackArtistName)
    {
        if (album.genre == classicalGenre)
            return random_.pick<classicalComposers>();
        // On a compilation the track's artist stands in as the writer, with a guest cut off: "Nina
        // Walsh feat. Omar Kelly" gives "Nina Walsh".
        const QString writer = album.artist >= 0 ? artists_[std::size_t(album.artist)].songwriter
                                                 : trackArtistName.section(QStringLiteral(" feat. "), 0, 0);
        // A quarter of the credits name a second writer after a comma.
        return random_.chance(0.25) ? writer + QStringLiteral(", ") + latinPerson() : writer;
    }

    // Replaces characters that would split a path or that some file systems refuse:
    // "Singer/Songwriter Essentials, Vol. 3" becomes "Singer_Songwriter Essentials, Vol. 3". A
    // leading dot goes too, as it would hide the file. Tags keep the original text; only the path
    // is changed.
    static QString pathComponent(QString text)
    {
        for (QChar& c : text) {
            if (QStringView(u"/\\:*?\"<>|").contains(c))
                c = u'_';
        }
        if (text.startsWith(u'.'))
            text[0] = u'_';
        return text;
    }

    // Percent-encodes as QUrl's fully encoded form of a local path does, at a fraction of its cost.
    static QString fileURL(const QString& path)
    {
        // The slash is kept so that folders stay separate. A percent sign, a space, # and ? are
        // not in the list and get encoded.
        static constexpr std::string_view keep = "-._~!$&'()*+,;=:@/";
        static constexpr char hex[] = "0123456789ABCDEF";
        const QByteArray utf8 = path.toUtf8();
        std::string url = "file://";
        // Room for the worst case, seven characters of scheme plus three for each byte, so the
        // string never has to grow.
        url.reserve(7 + std::size_t(utf8.size()) * 3);
        for (const char c : utf8) {
            // Unsigned, because char may be signed: a byte of "é" would then be negative and index
            // outside hex. As it is, "é" comes out as %C3%A9.
            const auto byte = static_cast<unsigned char>(c);
            if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                keep.find(c) != std::string_view::npos) {
                url.push_back(c);
            } else {
                url.push_back('%');
                url.push_back(hex[byte >> 4]);
                url.push_back(hex[byte & 15]);
            }
        }
        return QString::fromLatin1(url.data(), qsizetype(url.size()));
    }

    // Writes the album's songs in disc and track order, stopping at count_. added is the library's
    // running clock, moved on here and carried into the next album.
    void emitAlbum(const Album& album, QDateTime& added, std::vector<Tolva::SongRecord>& records)
    {
        const bool compilation = album.artist < 0;
        const Artist* artist = compilation ? nullptr : &artists_[std::size_t(album.artist)];
        const QString albumArtist = compilation ? QString::fromUtf8(syntheticCompilationArtist) : artist->name;
        // The folder uses the planned title and album artist even when the tags will leave them
        // out.
        const QString folder = pathComponent(albumArtist) + u'/' + pathComponent(album.title) + u'/';
        const Format& format = formats[album.format];
        const QString extension = QString::fromLatin1(format.extension);
        const QString genre = QString::fromUtf8(genres[album.genre]);
        const qint64 bitrate = format.bitrates[std::size_t(album.bitrate)];
        // Half of the dated albums get a full release date, drawn once so that all their tracks
        // agree. Days stop at 28 so that every month has them.
        const std::optional<QDateTime> released =
            album.year && random_.chance(0.5)
                ? std::optional<QDateTime>(QDateTime(QDate(*album.year, random_.between(1, 12), random_.between(1, 28)),
                                                     QTime(0, 0), Qt::UTC))
                : std::nullopt;
        for (int disc = 1; disc <= album.discs; ++disc) {
            for (int track = 1; track <= album.tracks && records.size() < count_; ++track) {
                Tolva::SongRecord record;
                // Compilations draw a script per track, mostly Latin; an artist's album keeps the
                // artist's own.
                const Script script = compilation ? (random_.chance(0.85) ? Script::latin : drawScript()) : artist->script;
                const QString title = trackTitle(album, track, script);
                QString file;
                file.reserve(folder.size() + title.size() + 16);
                file += folder;
                // Track numbers start again on each disc, so a double album puts the disc first:
                // "1-07 Home.flac" and "2-07 Home.flac" would otherwise share a path.
                if (album.discs > 1)
                    file += QString::number(disc) + u'-';
                if (track < 10)
                    file += u'0';
                file += QString::number(track) + u' ' + pathComponent(title) + u'.' + extension;
                // The URL and the id are taken from the path before it is moved into filename,
                // which leaves file without its text.
                record.assetURL = fileURL(QStringLiteral("/music/") + file);
                record.id = file;
                record.filename = std::move(file);
                // One song in 200 lacks a title tag, though its file name still shows the title.
                // The artist tag goes missing as rarely, on its own draw.
                if (!random_.chance(0.005))
                    record.title = title;
                // Drawn even when the tag is then left out, because the composer of a compilation
                // track is derived from it.
                const QString artistName = trackArtist(album);
                if (!random_.chance(0.005))
                    record.artistName = artistName;
                if (album.albumArtistTagged)
                    record.albumArtistName = albumArtist;
                if (album.tagged)
                    record.albumTitle = album.title;
                if (album.credits && random_.chance(0.9))
                    record.composer = composer(album, artistName);
                if (random_.chance(0.99))
                    record.genre = genre;
                record.albumTrackNumber = track;
                // The planned count, also for an album that is cut short by count_.
                record.albumTrackCount = album.tracks;
                record.discNumber = disc;
                record.discCount = album.discs;
                record.playbackDuration = duration(album, track);
                // One to four seconds between songs, so tracks of one album stay close together
                // and in order by date added.
                added = added.addMSecs(random_.between(1'000, 4'000));
                record.dateAdded = added;
                record.dateImported = added.addSecs(5);
                record.dateReleased = released;
                record.yearReleased = album.year;
                record.isPartOfCompilation = compilation;
                record.format = extension;
                record.bitrate = bitrate;
                record.sampleRate = format.sampleRates[std::size_t(album.bitrate)];
                // Seconds times bits per second over 8, plus 40 to 600 kB for tags and artwork:
                // 200 s at 256,000 bit/s is 6,400,000 bytes before the extra. It needs the
                // duration set above.
                record.fileSize = qint64(record.playbackDuration * double(bitrate) / 8.0) + random_.between(40'000, 600'000);
                // Six in ten songs have a gain, from -12 to -2 dB in steps of 0.01; the others
                // leave it unset.
                if (random_.chance(0.6))
                    record.normalizationGainDb = std::round((-12.0 + random_.unit() * 10.0) * 100.0) / 100.0;
                records.push_back(std::move(record));
            }
        }
    }

    // Seconds with milliseconds: mostly three to five minutes, short intros, long classical movements.
    double duration(const Album& album, int track)
    {
        // Classical runs 3 to 15 minutes. Elsewhere 5% of first tracks last 30 to 90 seconds, and
        // 5% of the rest 6 to 16 minutes. The usual case adds three draws, so lengths run from 120
        // to 360 seconds but gather around 240.
        double seconds;
        if (album.genre == classicalGenre)
            seconds = 180.0 + random_.unit() * 720.0;
        else if (track == 1 && random_.chance(0.05))
            seconds = 30.0 + random_.unit() * 60.0;
        else if (random_.chance(0.05))
            seconds = 360.0 + random_.unit() * 600.0;
        else
            seconds = 120.0 + (random_.unit() + random_.unit() + random_.unit()) * 80.0;
        return std::round(seconds * 1000.0) / 1000.0;
    }

    Random random_;
    std::size_t count_;
    std::vector<Artist> artists_;
    std::vector<Album> albums_;
    // Every name handed out, in lower case, including the reserved compilation artist and the
    // guests of compilations who have no Artist entry.
    QSet<QString> names_;
    QSet<QString> compilationTitles_;
};

} // namespace

// The count shapes the plan and the shuffle as well as the length, so a smaller library is not the
// beginning of a larger one with the same seed.
std::vector<Tolva::SongRecord> syntheticSongRecords(std::size_t count, std::uint32_t seed)
{
    if (count == 0)
        return {};
    return Generator(count, seed).run();
}

// Gives rows only to songs that have something to remember, in the order of the songs, so the
// result is shorter than the input. It reads the songs' ids and dates added, and the draws follow
// their order, so the same songs in another order get other values.
std::vector<Tolva::UserMetadataRecord> syntheticUserMetadata(const std::vector<Tolva::SongRecord>& songs,
                                                             std::uint32_t seed)
{
    // The seed goes into the upper half, so this sequence starts elsewhere than the one that made
    // the songs, even when both are given the same seed.
    Random random(std::uint64_t(seed) << 32 | 0x5EED);
    // A fixed moment instead of the clock, so that the rows do not depend on the day they are
    // made.
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    std::vector<Tolva::UserMetadataRecord> rows;
    for (const Tolva::SongRecord& song : songs) {
        Tolva::UserMetadataRecord row;
        row.songID = song.id;
        // 35% of the songs have been played. The fourth power keeps most counts low: a draw of 0.5
        // gives 1 + 18 = 19 plays, and 0.9 gives 197.
        if (random.chance(0.35)) {
            // A few songs played hundreds of times, most a handful.
            row.playCount = 1 + qint64(std::pow(random.unit(), 4.0) * 300.0);
            row.skipCount = random.chance(0.3) ? random.between(1, 12) : 0;
            // Some time in the five years before the fixed moment.
            row.dateLastPlayed = now.addSecs(-qint64(random.below(5 * 365 * 86'400)));
            // Favourites grow with plays: 20 plays give a chance of 0.05 + 0.1 = 0.15, and from 80
            // plays on it stays at 0.45.
            row.isFavorite = random.chance(0.05 + std::min(0.4, double(row.playCount) / 200.0));
        } else {
            row.isFavorite = random.chance(0.01);
        }
        row.isHidden = random.chance(0.015);
        row.skipWhenShuffling = random.chance(0.01);
        // Tested after all the song's draws are made, so leaving a row out does not disturb the
        // draws for the next song.
        if (row.playCount == 0 && row.skipCount == 0 && !row.isFavorite && !row.isHidden && !row.skipWhenShuffling)
            continue;
        // Up to a day after the last play, or after the song was added if it was never played.
        row.lastModified = row.dateLastPlayed.value_or(song.dateAdded).addSecs(random.between(0, 86'400));
        rows.push_back(std::move(row));
    }
    return rows;
}

void insertSongRecords(SQLite::Database& db, const std::vector<Tolva::SongRecord>& records)
{
    // Makes the batch all or nothing: if an insert throws, the savepoint is rolled back as it goes
    // out of scope. It also spares a commit per row, and unlike BEGIN it works inside a
    // transaction the caller has open.
    SQLite::Savepoint savepoint(db, "synthetic_songs");
    SQLite::Statement insert(db, Tolva::SongRecord::insertStatement());
    for (const Tolva::SongRecord& record : records) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset; before
        // the first row it does nothing.
        insert.reset();
        record.bindNamed(insert);
        insert.exec();
    }
    savepoint.release();
}

void insertUserMetadataRecords(SQLite::Database& db, const std::vector<Tolva::UserMetadataRecord>& records)
{
    using Record = Tolva::UserMetadataRecord;
    SQLite::Savepoint savepoint(db, "synthetic_user_metadata");
    // Built from the record type's own table and column names and prepared once for all the rows.
    // The savepoint works as in insertSongRecords.
    SQLite::Statement insert(db, Tolva::RecordColumns::insertStatement(Record::tableName, Record::columnNames));
    for (const Record& record : records) {
        insert.reset();
        Tolva::RecordColumns::bind(insert, record);
        insert.exec();
    }
    savepoint.release();
}

// Makes a library database at the path with the schema that migrationCount leads to, lets fill
// write into it on the same connection, then checkpoints and closes it so that the caller can open
// the file afresh.
void createLibraryDatabase(const QString& path, std::size_t migrationCount,
                           const std::function<void(SQLite::Database&)>& fill)
{
    auto pool = Tolva::DatabasePool::openFile(path, Tolva::LibraryDatabase::prepareConnection);
    pool->withWriter([&](SQLite::Database& db) {
        Tolva::DatabaseMigrator migrator;
        Tolva::LibraryDatabase::registerMigrations(migrator);
        migrator.migrate(db, migrationCount);
        // An empty function is allowed and leaves the tables as the migrations made them; calling
        // it would throw.
        if (fill)
            fill(db);
    });
    pool->checkpointAndClose();
}

// Describes the schema as a set of texts, one for each table, index, view or trigger, so two
// databases can be compared whatever order their objects were created in.
std::set<std::string> schemaObjects(SQLite::Database& db)
{
    std::set<std::string> objects;
    // SQLite stores no SQL for the indexes it makes itself, and joining a NULL would turn the
    // whole text into NULL; COALESCE keeps their type and name.
    SQLite::Statement query(db, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master");
    while (query.executeStep())
        objects.insert(query.getColumn(0).getString());
    return objects;
}

} // namespace TestSupport
