#!/usr/bin/python3
"""SMTP server for the tests, on 127.0.0.1 (aiosmtpd).

Usage: smtp_server.py CERT KEY. The first line on stdin is a JSON object with
the one account ({"utilisateur": ..., "motDePasse": ...}), so the password
never shows in the process list. STARTTLS is required, then login (PLAIN or
LOGIN), before MAIL.

Events go to stdout as JSON lines: ready (with the port), connect, auth, quit,
mail, dropped. Commands come on stdin, one a line: "drop" aborts every open
connection. The server exits when stdin closes, so it never outlives its test.
"""

import asyncio
import base64
import email
import email.policy
import json
import logging
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def emettre(**evenement):
    sys.stdout.write(json.dumps(evenement) + "\n")
    sys.stdout.flush()


class Serveur(SMTP):
    ouvertes = set()

    def connection_made(self, transport):
        # Called again with the TLS transport after STARTTLS: only the first
        # call is a new connection.
        if self.transport is None:
            self._brut = transport
            Serveur.ouvertes.add(self)
            emettre(event="connect")
        super().connection_made(transport)

    def connection_lost(self, error):
        Serveur.ouvertes.discard(self)
        super().connection_lost(error)


class Gestionnaire:
    async def handle_DATA(self, server, session, envelope):
        brut = envelope.content
        msg = email.message_from_bytes(brut, policy=email.policy.default)
        try:
            corps = msg.get_content().replace("\r\n", "\n")
        except Exception as e:  # a body the package cannot decode
            corps = "<illisible: %s>" % e
        emettre(
            event="mail",
            de=envelope.mail_from,
            pour=list(envelope.rcpt_tos),
            sujet=str(msg.get("Subject", "")),
            expediteur=str(msg.get("From", "")),
            destinataire=str(msg.get("To", "")),
            corps=corps,
            brut=base64.b64encode(brut).decode("ascii"),
        )
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        emettre(event="quit")
        return "221 Bye"


def authentificateur(utilisateur, motDePasse):
    def verifier(server, session, envelope, mechanism, auth_data):
        ok = (
            isinstance(auth_data, LoginPassword)
            and auth_data.login == utilisateur
            and auth_data.password == motDePasse
        )
        if ok:
            emettre(event="auth", mechanism=mechanism)
        return AuthResult(success=ok, handled=False)

    return verifier


async def principal(cert, cle):
    boucle = asyncio.get_running_loop()
    lecteur = asyncio.StreamReader()
    await boucle.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(lecteur), sys.stdin)
    ligne = await lecteur.readline()
    if not ligne:
        return
    compte = json.loads(ligne)

    contexte = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contexte.load_cert_chain(cert, cle)
    verifier = authentificateur(
        compte["utilisateur"].encode("utf-8"), compte["motDePasse"].encode("utf-8")
    )
    gestionnaire = Gestionnaire()
    serveur = await boucle.create_server(
        lambda: Serveur(
            gestionnaire,
            hostname="localhost",
            tls_context=contexte,
            require_starttls=True,
            auth_required=True,
            authenticator=verifier,
            loop=boucle,
        ),
        "127.0.0.1",
        0,
    )
    emettre(event="ready", port=serveur.sockets[0].getsockname()[1])

    while True:
        ligne = await lecteur.readline()
        if not ligne:
            break
        if ligne.strip() == b"drop":
            for s in list(Serveur.ouvertes):
                s._brut.abort()
            emettre(event="dropped")
    serveur.close()


def main():
    # Refused handshakes are expected in the tests: no tracebacks for them.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.filterwarnings("ignore", message="Session.login_data")
    if len(sys.argv) != 3:
        sys.stderr.write("usage: smtp_server.py CERT KEY\n")
        return 2
    asyncio.run(principal(sys.argv[1], sys.argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
