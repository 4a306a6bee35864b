/*
 * Holds the fixed table of waypoint icons, and derives icon names and the folder picture of the
 * groups table from resource file names. A compile-time check ties each entry's index to its place
 * in the array, so WaypointsModel::iconLabel can subscript the table with a stored index and
 * iconIndex can hand back the index of the entry it found. No image is kept here: WaypointsModel
 * caches the icons it loads, while folderImage reads its file on every call.
 */
#include "navdata/WaypointIcons.h"

#include "platform/Bundle.h"

#include <QImage>

namespace marlix {

namespace {

// index, image file, label key: the order is the file format.
constexpr std::array<WaypointIconEntry, WaypointIcons::kCount> kEntries = {{
    {0, "BLANK.BMP", "NSNone"},
    {1, "BOATSLIP.BMP", "NSDock"},
    {2, "DIESEL.BMP", "NSDiesel"},
    {3, "DRINKWAT.BMP", "NSWater"},
    {4, "ELECTRIC.BMP", "NSPower"},
    {5, "FOOD.BMP", "NSFood"},
    {6, "GAS.BMP", "NSGas"},
    {7, "GROCERY.BMP", "NSSupplies"},
    {8, "ICE.BMP", "NSIce"},
    {9, "LAUNDRY.BMP", "NSLaundry"},
    {10, "LODGING.BMP", "NSLodging"},
    {11, "MECHANIC.BMP", "NSService"},
    {12, "MOORING.BMP", "NSMooring"},
    {13, "PUMPOUT.BMP", "NSWaste"},
    {14, "RESTROOM.BMP", "NSRestroom"},
    {15, "SAILBOAT.BMP", "NSSailboat"},
    {16, "SHOWER.BMP", "NSShower"},
    {17, "ANCHOR.BMP", "NSAnchorage"},
    {18, "DIVEFLAG.BMP", "NSDive"},
    {19, "FISH.BMP", "NSFish"},
    {20, "BELL.BMP", "NSBell"},
    {21, "BUOYB.BMP", "NSBlackBuoy"},
    {22, "BUOYG.BMP", "NSGreenBuoy"},
    {23, "BUOYR.BMP", "NSRedBuoy"},
    {24, "BUOYRG.BMP", "NSRedGreenBuoy"},
    {25, "CANB.BMP", "NSBlackCan"},
    {26, "CANG.BMP", "NSGreenCan"},
    {27, "CANR.BMP", "NSRedNun"},
    {28, "WRECK.BMP", "NSWreckBelow"},
    {29, "WRECKSURF.BMP", "NSWreckExposed"},
    {30, "AIRFILL.BMP", "NSOil"},
    {31, "BANK.BMP", "NSBank"},
    {32, "COCKTAILS.BMP", "NSCocktails"},
    {33, "INTERNET1.BMP", "NSInternetCafe1"},
    {34, "INTERNET2.BMP", "NSInternetCafe2"},
    {35, "MAIL.BMP", "NSPostal"},
    {36, "MEDICAL.BMP", "NSMedic"},
    {37, "MUSIC.BMP", "NSMusic"},
    {38, "PHONE.BMP", "NSPhone"},
    {39, "BLACK.BMP", "NSBlack"},
    {40, "BLUE.BMP", "NSBlue"},
    {41, "BROWN.BMP", "NSBrown"},
    {42, "CYAN.BMP", "NSCyan"},
    {43, "GREEN.BMP", "NSGreen"},
    {44, "MAGENTA.BMP", "NSMagenta"},
    {45, "ORANGE.BMP", "NSOrange"},
    {46, "PURPLE.BMP", "NSPurple"},
    {47, "RED.BMP", "NSRed"},
    {48, "YELLOW.BMP", "NSYellow"},
    {49, "WHITE.BMP", "NSWhite"},
    {50, "HIGH.BMP", "NSHighPressure"},
    {51, "LOW.BMP", "NSLowPressure"},
    {52, "HURRICANE.BMP", "NSHurricane"},
    {53, "TROPSTRM.BMP", "NSTropicalStorm"},
    {54, "SWIM.BMP", "NSSwim"},
    {55, "NCARDINAL.BMP", "NSNorthCardinal"},
    {56, "SCARDINAL.BMP", "NSSouthCardinal"},
    {57, "WCARDINAL.BMP", "NSWestCardinal"},
    {58, "ECARDINAL.BMP", "NSEastCardinal"},
    {59, "AISSART.BMP", "NSAISSart"},
    {60, "ROCKAWASH.TIF", "NSRockAwash"},
    {61, "SUNKENROCK.TIF", "NSSunkenRock"},
    {62, "TIDESTATION.BMP", "NSTideStation"},
    {63, "CURRENTSTATION.BMP", "NSCurrentStation"},
    {64, "BEACON.BMP", "NSBeacon"},
    {65, "DELETED.BMP", "NSDeleted"},
    {66, "GREENCONE.BMP", "NSGreenCone"},
    {67, "YELLOWSPHERE.BMP", "NSYellowSphere"},
    {68, "WINDFARM.BMP", "NSWindFarm"},
    {69, "WINDTURBINE.BMP", "NSWindTurbine"},}};

// An entry left out at the end is caught too: the array is still kCount long, its last element is
// zero-filled, and index 0 at position 69 fails the comparison.
constexpr bool indexesInOrder()
{
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        if (kEntries[i].index != int(i))
            return false;
    }
    return true;
}
// Two rows swapped with their old numbers stop the build, but rows swapped and renumbered pass,
// and saved waypoints would then show other icons.
static_assert(indexesInOrder(), "every entry's index is its position");

} // namespace

const std::array<WaypointIconEntry, WaypointIcons::kCount>& WaypointIcons::entries()
{
    return kEntries;
}

QString WaypointIcons::imageName(const char* fileName)
{
    const QString name = QString::fromLatin1(fileName);
    // The last dot counts: "TIDESTATION.BMP" has it at 11, so the first 11 characters remain,
    // while "A.B.BMP" would give "A.B". Without a dot the result is -1 and the name is returned
    // whole. Case is kept, and iconIndex compares it exactly.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QImage WaypointIcons::folderImage(int side)
{
    const QImage image(Bundle::pathForResource(folderFileName(), QString(), subdirectory()));
    // A null image is returned before scaling, since QImage warns when asked to scale one. The
    // aspect ratio is ignored so that the result is exactly square, even if that stretches the
    // picture.
    return image.isNull() ? image : image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace marlix
