// The TCP/IP window as the program wires it: found in the GPS menu, its client feeding the GPS
// input, its server taking the GPS reader's lines, and the inputs seeing the client.

#include "core/foundation/CoreFixtures.h"
#include "app/MainInterface.h"
#include "navinput/AISController.h"
#include "navinput/GPSController.h"
#include "navinput/InstrumentsController.h"
#include "navinput/TCPIPController.h"
#include "navinput/nmea/NMEA.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cmath>

using namespace marlix;
using namespace marlix::test;

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

} // namespace

TEST(TCPIPFromTheMenu, ClientFeedsTheGPSAndServerTakesItsLines)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    TCPIPController* tcpip = ui.outlets().tcpipController;
    QAction* entry = tcpip->gpstcpipMenuItem();
    ASSERT_TRUE(ui.gpsMenu()->actions().contains(entry));
    Q_EMIT ui.gpsMenu()->aboutToShow();
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    EXPECT_TRUE(tcpip->tcpipWindow()->isVisible());

    // The client, UDP: a fix arrives at the GPS input; the inputs see the client connected.
    const quint16 port = freePort();
    tcpip->clientUDPButtonCell()->setChecked(true);
    tcpip->clientPortField()->setText(QString::number(port));
    tcpip->enableClientButton()->setChecked(true);
    tcpip->onClientEnable();
    GPSController* gps = ui.outlets().gpsController;
    QUdpSocket sender;
    sender.writeDatagram(QByteArray::fromStdString(
                             NMEA::withChecksum("$GPGGA,125106,3854.5087,N,07726.4523,W,1,10,2.0,268.8,M,-33.9,M,,")
                             + "\r\n"),
        QHostAddress::LocalHost, port);
    ASSERT_TRUE(spinUntil([&] { return std::fabs(gps->positionOnGPS().y() - 38.908478) < 1e-4; }));
    ASSERT_TRUE(gps->links().tcpClientConnected && ui.outlets().instrumentsController->links().tcpClientConnected
                && ui.outlets().aisController->links().tcpClientConnected);
    EXPECT_TRUE(gps->links().tcpClientConnected());
    EXPECT_TRUE(ui.outlets().aisController->links().tcpClientConnected());

    // The server: the GPS reader's seam sends to its client; with GPS off, it does not.
    const quint16 serverPort = freePort();
    tcpip->serverPortField()->setText(QString::number(serverPort));
    tcpip->enableServerButton()->setChecked(true);
    tcpip->onServerEnable();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, serverPort);
    ASSERT_TRUE(spinUntil([&] { return tcpip->model()->clientsConnected() == 1; }));
    ASSERT_TRUE(gps->links().serverSendsGPS && gps->links().serverWrite);
    EXPECT_TRUE(gps->links().serverSendsGPS());
    gps->links().serverWrite("$GPTXT,01*00\r\n");
    ASSERT_TRUE(spinUntil([&] { return client.canReadLine(); }));
    EXPECT_EQ(client.readLine(), QByteArray("$GPTXT,01*00\r\n"));
    tcpip->gpsServerButton()->setChecked(false);
    tcpip->onServerTransmit();
    EXPECT_FALSE(gps->links().serverSendsGPS());
    EXPECT_TRUE(ui.outlets().instrumentsController->links().serverTransmitsInstruments());
    tcpip->tcpipWindow()->close();
}
