// The lines of devices and events: what reads, what is refused with which
// fault, the project file's sections read and written, and the checks
// made once a load ends.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "devices/devices.h"
#include "project/device_section.h"
#include "project/project_file.h"
#include "support/small_model.h"

namespace ferlan {
namespace {

// Checks device and event lines at three levels, from a single line up to a whole project. Single
// lines go through ParseDeviceLine or ParseEventLine and are either written out again or refused
// with an expected fault. Whole project texts, built from a fixed header, the sections and a plan
// of zeros, go through ReadProject and come back through ProjectText. Lines are also added
// straight to a model with AddDeviceLine and AddEventLine, where the grid and the names already
// present decide. The last test changes a model behind those checks and requires that its written
// text still reads.
bool PointOrComma(std::string_view t, double& v) { return TextToFloatEitherSeparator(t, '.', v); }

// Writes with a point whatever separator the line was read with, so 2,5 read through PointOrComma
// is expected back as 2.5.
std::string Number(double v) { return FormatFloat(v, '.'); }

// Each line is parsed, written, then parsed and written again. The second pass shows that the
// written form is itself readable and stable, so saving a project twice cannot alter its lines.
TEST(DeviceLines, GoodLinesReadAndComeBackInTheWritersForm) {
    struct TCase {
        const char* line;
        const char* written;
    };
    // The written form is tab-separated, puts trip before lag whichever came first, and normalises
    // numbers, so -1e3 comes back as -1000. The last name has 32 characters, the longest these
    // tests accept; the table of bad lines refuses one of 33.
    const TCase cases[] = {
        {"det T 3 4 5", "det\tT\t3\t4\t5"},
        {"  det\tT  3\t 4 5  ", "det\tT\t3\t4\t5"},
        {"a.b-c_9 Fuel 1 1 1 2 2 2 sum", "a.b-c_9\tFuel\t1\t1\t1\t2\t2\t2\tsum"},
        {"d U1 1 2 3 1 2 3 mean", "d\tU1\t1\t2\t3\t1\t2\t3\tmean"},
        {"d Rho 1 1 1 3 3 3 max trip 2,5 down", "d\tRho\t1\t1\t1\t3\t3\t3\tmax\ttrip\t2.5\tdown"},
        {"d P 1 1 1 3 3 3 min lag 0.25 trip -1e3 up", "d\tP\t1\t1\t1\t3\t3\t3\tmin\ttrip\t-1000\tup\tlag\t0.25"},
        {"d T 2 2 2 lag 1,5", "d\tT\t2\t2\t2\tlag\t1.5"},
        {"h layer 4 1 3 4 20 3", "h\tlayer\t4\t1\t3\t4\t20\t3"},
        {"u upper 4 1 3 4 2 3 trip 40 up lag 0.1", "u\tupper\t4\t1\t3\t4\t2\t3\ttrip\t40\tup\tlag\t0.1"},
        {"Ab01234567890123456789012345678X U2 1 1 1", "Ab01234567890123456789012345678X\tU2\t1\t1\t1"},
    };
    for (const TCase& c : cases) {
        const TDeviceDef d = ParseDeviceLine(c.line, PointOrComma);
        EXPECT_EQ(DeviceLineText(d, Number), c.written) << c.line;
        const TDeviceDef again = ParseDeviceLine(DeviceLineText(d, Number), PointOrComma);
        EXPECT_EQ(DeviceLineText(again, Number), c.written) << c.line;
    }
    // Code 255 is the top of the accepted range, and a negative time such as -1 reads without a
    // fault.
    const TCase events[] = {
        {"at 2 open 1 2 3 4 5 6", "at\t2\topen\t1\t2\t3\t4\t5\t6"},
        {"at 0,5\twall 1 1 1 1 1 1", "at\t0.5\twall\t1\t1\t1\t1\t1\t1"},
        {"on det code 255 1 2 3 1 2 3", "on\tdet\tcode\t255\t1\t2\t3\t1\t2\t3"},
        {"on det fire-stop", "on\tdet\tfire-stop"},
        {"at -1 stop", "at\t-1\tstop"},
    };
    for (const TCase& c : events) {
        const TEventDef e = ParseEventLine(c.line, PointOrComma);
        EXPECT_EQ(EventLineText(e, Number), c.written) << c.line;
    }
}

// Both tables expect one particular fault per line, so they also fix which check answers when a
// line could be faulted in more than one way.
TEST(DeviceLines, BadLinesAreRefusedWithTheirFault) {
    struct TCase {
        const char* line;
        TDeviceFault fault;
    };
    // Three numbers make a cell and take no statistic; six make a box and need one. After six
    // numbers the word avg is a bad statistic, while trip there is a bad form, because the
    // statistic was left out. Words are case-sensitive: Sum and t are refused. A lag must be above
    // 0. The layer and upper quantities need a column: I1 = I2, K1 = K2 and J1 below J2, with no
    // statistic, so 1 2 3 1 2 3 fails for having a single cell.
    const TCase devices[] = {
        {"", TDeviceFault::kDeviceForm},
        {"det", TDeviceFault::kDeviceForm},
        {"det T", TDeviceFault::kDeviceForm},
        {"det T 1 2", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 4", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 4 5", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 4 5 6", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 4 5 6 7 sum", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 sum", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 4 5 6 trip 3 up", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 4 5 6 avg", TDeviceFault::kDeviceStat},
        {"det T 1 2 3 4 5 6 Sum", TDeviceFault::kDeviceStat},
        {"det T 1 2 3 trip 3", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 trip 3 sideways", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 trip 3 up trip 4 up", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 lag 1 lag 2", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 lag", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 extra", TDeviceFault::kDeviceForm},
        {"det T 1 2 3 trip x up", TDeviceFault::kNumber},
        {"det T 1 2 3 trip 1.5.2 up", TDeviceFault::kNumber},
        {"det T 1 2 3 lag inf", TDeviceFault::kNumber},
        {"det T 1 2 3 lag 0", TDeviceFault::kDeviceLag},
        {"det T 1 2 3 lag -2", TDeviceFault::kDeviceLag},
        {"d/t T 1 2 3", TDeviceFault::kDeviceName},
        {"дет T 1 2 3", TDeviceFault::kDeviceName},
        {"Ab01234567890123456789012345678XY T 1 2 3", TDeviceFault::kDeviceName},
        {"det t 1 2 3", TDeviceFault::kDeviceQuantity},
        {"det Work 1 2 3", TDeviceFault::kDeviceQuantity},
        {"det Layer 1 2 3 1 5 3", TDeviceFault::kDeviceQuantity},
        {"det T 2 1 1 1 1 1 sum", TDeviceFault::kDeviceBox},
        {"det T 1 2 1 1 1 1 sum", TDeviceFault::kDeviceBox},
        {"det T 1 1 2 1 1 1 sum", TDeviceFault::kDeviceBox},
        {"h layer 1 2 3", TDeviceFault::kDeviceBox},
        {"h layer 1 2 3 1 2 3", TDeviceFault::kDeviceBox},
        {"h layer 1 5 3 1 2 3", TDeviceFault::kDeviceBox},
        {"h layer 1 2 3 2 5 3", TDeviceFault::kDeviceBox},
        {"h upper 1 2 3 1 5 4", TDeviceFault::kDeviceBox},
        {"h layer 1 2 3 1 5 3 max", TDeviceFault::kDeviceBox},
    };
    for (const TCase& c : devices) {
        try {
            ParseDeviceLine(c.line, PointOrComma);
            // Without this a line that is wrongly accepted would throw nothing and the case would
            // pass unnoticed.
            ADD_FAILURE() << "read: " << c.line;
        } catch (const DeviceLineError& e) {
            EXPECT_EQ(int(e.Fault), int(c.fault)) << c.line;
        }
    }
    // An unreadable time is a number fault, but an unreadable code or cell index is a form fault.
    // A code that does read and lies outside 0 to 255, such as 256 or -1, has a fault of its own.
    const TCase events[] = {
        {"at 1", TDeviceFault::kEventForm},
        {"when 1 stop", TDeviceFault::kEventForm},
        {"at x stop", TDeviceFault::kNumber},
        {"on d/t stop", TDeviceFault::kDeviceName},
        {"at 1 stop now", TDeviceFault::kEventForm},
        {"at 1 halt", TDeviceFault::kEventForm},
        {"at 1 open 1 2 3 4 5", TDeviceFault::kEventForm},
        {"at 1 open 1 2 3 4 5 6 7", TDeviceFault::kEventForm},
        {"at 1 code 1 2 3 4 5 6", TDeviceFault::kEventForm},
        {"at 1 code x 1 2 3 4 5 6", TDeviceFault::kEventForm},
        {"at 1 code 256 1 2 3 4 5 6", TDeviceFault::kEventCode},
        {"at 1 code -1 1 2 3 4 5 6", TDeviceFault::kEventCode},
        {"at 1 wall 2 1 1 1 1 1", TDeviceFault::kEventBox},
        {"at 1 open 1 1 1 1 1 a", TDeviceFault::kEventForm},
    };
    for (const TCase& c : events) {
        try {
            ParseEventLine(c.line, PointOrComma);
            ADD_FAILURE() << "read: " << c.line;
        } catch (const DeviceLineError& e) {
            EXPECT_EQ(int(e.Fault), int(c.fault)) << c.line;
        }
    }
}

const char* const kHeader = "N1 = 6\r\nN2 = 5\r\nN3 = 4\r\ndT = 0,01\r\n";

// Builds n3 blocks of n2 rows with n1 tab-separated zeros each. The first block is headed Plan and
// the later ones Layer 2, Layer 3 and so on. The leading blank line and the CRLF ends matter,
// because ProjectText is compared with this text byte for byte.
std::string PlanOf(int32_t n1, int32_t n2, int32_t n3) {
    std::string s = "\r\n";
    for (int32_t k = 1; k <= n3; ++k) {
        s += k == 1 ? "Plan = {\r\n" : "Layer " + std::to_string(k) + " = {\r\n";
        for (int32_t j = 1; j <= n2; ++j) {
            for (int32_t i = 1; i <= n1; ++i) s += i > 1 ? "\t0" : "0";
            s += "\r\n";
        }
        s += "}\r\n";
    }
    return s;
}

TEST(DeviceSections, AProjectWithDevicesAndEventsReadsAndIsWrittenBack) {
    const std::string text = std::string(kHeader) +
                             "Devices = {\r\n"
                             "det\tT\t3\t2\t2\ttrip\t50,5\tup\tlag\t0,2\r\n"
                             "door\tU1\t4\t2\t2\t4\t4\t3\tsum\r\n"
                             "h\tlayer\t2\t1\t2\t2\t5\t2\r\n"
                             "}\r\n"
                             "Events = {\r\n"
                             "on\tdet\topen\t4\t2\t2\t4\t4\t3\r\n"
                             "at\t1,5\tstop\r\n"
                             "}\r\n" +
                             PlanOf(6, 5, 4);
    // Starts from a grid of one cell, so the devices' cells are inside only if the sizes come from
    // the text.
    TModel m = support::MakeModel(1, 1, 1, support::kGridOnly);
    std::istringstream in(text);
    ReadProject(in, m, ',');
    ASSERT_EQ(m.Devices.size(), 3u);
    ASSERT_EQ(m.Events.size(), 2u);
    EXPECT_EQ(m.Devices[0].Setpoint, 50.5);
    EXPECT_EQ(m.Devices[0].Line, 6);
    EXPECT_EQ(m.Events[1].Line, 12);
    // Written back byte for byte, in the file's locale.
    EXPECT_EQ(ProjectText(m, ','), text);
    // With the other separator, only the numbers change.
    TModel again = support::MakeModel(1, 1, 1, support::kGridOnly);
    std::istringstream point(ProjectText(m, '.'));
    ReadProject(point, again, '.');
    EXPECT_EQ(ProjectText(again, ','), text);
    // A later load without the sections drops them.
    std::istringstream plain(std::string(kHeader) + PlanOf(6, 5, 4));
    ReadProject(plain, m, ',');
    EXPECT_TRUE(m.Devices.empty());
    EXPECT_TRUE(m.Events.empty());
    EXPECT_EQ(ProjectText(m, ','), std::string(kHeader) + PlanOf(6, 5, 4));
}

// Expects the complete message, line number included. Faults that show only once the grid or the
// other lines are known must still point at the offending entry, not at the end of the file.
TEST(DeviceSections, ContentErrorsNameTheLine) {
    struct TCase {
        const char* what;
        std::string sections;
        std::string english;  // the runners' text, the file named by the caller
    };
    const TCase cases[] = {
        {"a bad device line", "Devices = {\r\ndet T 1 2\r\n}\r\n",
         "x.zvp:6: the device line 'det T 1 2' does not read NAME QUANTITY I J K or NAME QUANTITY I1 J1 K1 I2 J2 K2 STAT, "
         "then [trip V up|down] [lag TAU]"},
        {"a cell outside the grid as the load ends", "Devices = {\r\na T 1 1 1\r\nb T 7 1 1\r\n}\r\n",
         "x.zvp:7: the device 'b' has cells outside the grid 6 x 5 x 4"},
        {"index 0", "Devices = {\r\nb T 0 1 1\r\n}\r\n", "x.zvp:6: the device 'b' has cells outside the grid 6 x 5 x 4"},
        {"a name twice", "Devices = {\r\na T 1 1 1\r\n\r\na P 1 1 1\r\n}\r\n", "x.zvp:8: the device 'a' is given twice"},
        {"an unknown device", "Devices = {\r\na T 1 1 1\r\n}\r\nEvents = {\r\non b stop\r\n}\r\n",
         "x.zvp:9: the event waits for an unknown device 'b'"},
        {"an event's box outside", "Events = {\r\nat 1 open 1 1 1 6 5 5\r\n}\r\n",
         "x.zvp:6: the event's cells lie outside the grid 6 x 5 x 4"},
        {"a bad event line", "Events = {\r\nat 1 code 300 1 1 1 1 1 1\r\n}\r\n",
         "x.zvp:6: the cell code 300 lies outside 0 to 255"},
    };
    for (const TCase& c : cases) {
        TModel m = support::MakeModel(1, 1, 1, support::kGridOnly);
        std::istringstream in(std::string(kHeader) + c.sections + PlanOf(6, 5, 4));
        try {
            ReadProject(in, m, ',');
            ADD_FAILURE() << c.what << ": read";
        } catch (ProjectError& e) {
            // The reader is given a stream and no file name, so the caller puts the name into the
            // message before it is turned into text.
            PlaceMessage(e.Message, "x.zvp", 0);
            EXPECT_EQ(EnglishText(e.Message), c.english) << c.what;
        }
    }
    // The grid as the load ends: a device read before N1 grows is inside.
    TModel m = support::MakeModel(1, 1, 1, support::kGridOnly);
    // Device b is at I = 6 while N1 is still 2. Checking each line as it is read would refuse it,
    // although the later N1 = 6 makes it valid.
    std::istringstream in("N1 = 2\r\nN2 = 5\r\nN3 = 4\r\nDevices = {\r\nb T 6 1 1\r\n}\r\nN1 = 6\r\n" + PlanOf(6, 5, 4));
    EXPECT_NO_THROW(ReadProject(in, m, ','));
    EXPECT_EQ(m.Devices.size(), 1u);
}

// The added lines meet the same rules as a loaded file, but at once, against the model's present 6
// x 5 x 4 grid. The trip value 3,5 reads as 3.5 even though '.' is passed as the separator.
TEST(DeviceSections, LinesAddedFromOutsideAreCheckedAgainstTheGridAndTheNames) {
    TModel m = support::MakeModel(6, 5, 4, support::kGridOnly);
    AddDeviceLine(m, "a T 1 1 1 trip 3,5 up", '.');
    EXPECT_EQ(m.Devices[0].Setpoint, 3.5);
    EXPECT_THROW(AddDeviceLine(m, "a T 2 2 2", '.'), ProjectError);
    EXPECT_THROW(AddDeviceLine(m, "b T 7 2 2", '.'), ProjectError);
    EXPECT_THROW(AddEventLine(m, "on b stop", '.'), ProjectError);
    // The box ends at K = 5 and the grid at 4; the same box ending at 4 is accepted next.
    EXPECT_THROW(AddEventLine(m, "at 0 wall 1 1 1 6 5 5", '.'), ProjectError);
    AddEventLine(m, "on a wall 1 1 1 6 5 4", '.');
    // One device and one event remain, so the refused lines left nothing behind in the model.
    EXPECT_EQ(m.Devices.size(), 1u);
    EXPECT_EQ(m.Events.size(), 1u);
}

}  // namespace
}  // namespace ferlan

namespace ferlan {
namespace {

TEST(DeviceSections, TheWriterLeavesOutWhatTheReaderWouldRefuse) {
    // A load stopped part-way, or a grid made smaller since: the file
    // written must still read.
    TModel m = support::MakeModel(6, 5, 4, support::kGridOnly);
    // Device a sits at I = 6, the plane lost when N1 becomes 5. Its event must go too, since it
    // would wait for a device that is no longer written.
    AddDeviceLine(m, "a T 6 5 4", '.');
    AddDeviceLine(m, "b T 1 1 1", '.');
    AddEventLine(m, "on a open 6 1 1 6 5 4", '.');
    AddEventLine(m, "on b stop", '.');
    AddEventLine(m, "at 1 wall 1 1 1 2 2 2", '.');
    // Pushed directly into the vector because AddDeviceLine would throw on the repeated name.
    m.Devices.push_back(m.Devices[1]);  // a name twice
    m.N1 = 5;
    AllocateGrid(m);
    const std::string text = ProjectText(m, '.');
    // Of three devices only the first b is left, and of three events the two that neither name a
    // nor reach plane 6. They keep their order.
    EXPECT_NE(text.find("Devices = {\r\nb\tT\t1\t1\t1\r\n}\r\nEvents = {\r\non\tb\tstop\r\nat\t1\twall\t1\t1\t1\t2\t2\t2\r\n}\r\n"),
              std::string::npos)
        << text;
    TModel back = support::MakeModel(1, 1, 1, support::kGridOnly);
    std::istringstream in(text);
    EXPECT_NO_THROW(ReadProject(in, back, '.'));
    EXPECT_EQ(back.Devices.size(), 1u);
    EXPECT_EQ(back.Events.size(), 2u);
}

}  // namespace
}  // namespace ferlan
