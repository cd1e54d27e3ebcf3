// The main() of the programs that check windows on a small screen: a screen of 1920 x 1080 pixels
// at a scale factor of 2 (960 x 540 logical pixels), or at the factor ZOV_FIT_SCALE says, on a screen
// of the size ZOV_FIT_SCREEN says ("1366x768").
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const QByteArray scale = qEnvironmentVariableIsSet("ZOV_FIT_SCALE") ? qgetenv("ZOV_FIT_SCALE") : "2";
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    const QList<QByteArray> size = qEnvironmentVariable("ZOV_FIT_SCREEN", "1920x1080").toLatin1().split('x');
    if (size.size() != 2)
        return 1;
    file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": )" + size[0] + R"(, "height": )" +
               size[1] + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", scale);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
