#pragma once
// Services of the application core used by every view: the icon cache, the
// rounded poster picture, the connectivity probes and the user identity.
// No widget here; the window's own services are in ui/.

#include <QImage>
#include <QPixmap>
#include <QString>

// Makes sure that a picture of the interface is in the resource folder,
// fetching it from the image root when missing, and returns its absolute path
// in every case (a caller loading a missing file gets an empty picture).
QString getImage(const QString &relative);

// A transparent picture of the same size with the given one painted as a
// rounded rectangle; the placeholder poster stands in for a null picture.
QPixmap imageRounded(const QPixmap &picture, qreal radius, qreal opacity);
// The same on an image: safe on any thread.
QImage imageRounded(const QImage &picture, qreal radius, qreal opacity);

// True when the connectivity probe page answers 200 within 2 seconds.
bool internetOn();

// Asks the remote store whether its database connection is alive and renews
// its connections when it is not; false when either call fails.
bool connexionBddOn();

// The web-service address is missing while the remote store works through
// web services, so that no server call can succeed: the status-bar text
// naming the key and the settings file in use. Empty when the address is set
// or not needed (direct database mode).
QString adresseServeurManquante();

// Why a command that needs the server cannot run, or an empty text when it
// can: the missing address first (known without any call), else `horsLigne`
// when the probe page or the store's connection does not answer (it must not
// be empty).
QString serveurInjoignable(const QString &horsLigne);

// Establishes the user identity once per run; until it succeeds it leaves the
// fallback identity and keeps the failure as the start-up note.
void setDonneesUtilisateur();
