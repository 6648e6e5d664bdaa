-- The dairy's central database: every station forwards its deliveries, their changes and its
-- suppliers here, and writes its health once a minute.
--
-- A row is keyed by the station, the identity of the station database the row was first stored in
-- ("origin") and the station's LNummer: a station restored from an older backup counts LNummer up
-- again from where the backup stood, under a new identity, so it never overwrites or hides what it
-- forwarded before. Each change carries its version (version_gen, version): a row only ever takes a
-- newer one, so a change sent twice (after a crash or a lost acknowledgement) changes nothing.
--
-- Column names are the station's field names in lower case, so an office query may write them as
-- the station does (DatumBeginn, AdresseNummer) without quotes.
--
-- Each station's login role is named like the station (kvt420.ini [Central] Station=) and is a
-- member of kvt_station: row-level security lets it see and change only its own rows. The owner of
-- these tables (the dairy's administrator) sees everything; the view journal gives the office every
-- station's valid deliveries.

CREATE TABLE stations (
    station            text PRIMARY KEY,
    identity           text,
    program            text,
    started_at         timestamptz,
    heartbeat_at       timestamptz,
    status             integer,
    devices            jsonb,
    last_delivery      jsonb,
    last_backup_at     timestamptz,
    last_backup_result text,
    free_disk_mb       bigint,
    pending            bigint
);

CREATE TABLE deliveries (
    station            text NOT NULL,
    origin             text NOT NULL,
    lnummer            bigint NOT NULL,
    version_gen        bigint NOT NULL,
    version            bigint NOT NULL,
    deleted            boolean NOT NULL DEFAULT false,
    changed_at         timestamptz NOT NULL,
    received_at        timestamptz NOT NULL DEFAULT now(),
    nummer             bigint,
    status             integer,
    aktiv              integer,
    datumbeginn        text,
    zeitbeginn         text,
    datumende          text,
    zeitende           text,
    gewichtbeginn      numeric(19, 4),
    gewichtende        numeric(19, 4),
    gewicht            numeric(19, 4),
    code               text,
    adresse            bigint,
    adressenummer      bigint,
    adressebezeichnung text,
    probenummer        text,
    idwaage            bigint,
    PRIMARY KEY (station, origin, lnummer)
);
CREATE INDEX deliveries_day ON deliveries (datumbeginn, station);

-- Every version of every delivery as it arrived, in the order of arrival; values is null for a deletion.
CREATE TABLE delivery_versions (
    arrival            bigserial UNIQUE,
    station            text NOT NULL,
    origin             text NOT NULL,
    lnummer            bigint NOT NULL,
    version_gen        bigint NOT NULL,
    version            bigint NOT NULL,
    deleted            boolean NOT NULL,
    changed_at         timestamptz NOT NULL,
    received_at        timestamptz NOT NULL DEFAULT now(),
    "values"           jsonb,
    PRIMARY KEY (station, origin, lnummer, version_gen, version)
);

CREATE TABLE suppliers (
    station            text NOT NULL,
    origin             text NOT NULL,
    lnummer            bigint NOT NULL,
    version_gen        bigint NOT NULL,
    version            bigint NOT NULL,
    deleted            boolean NOT NULL DEFAULT false,
    changed_at         timestamptz NOT NULL,
    received_at        timestamptz NOT NULL DEFAULT now(),
    nummer             bigint,
    name               text,
    anschrift1         text,
    anschrift2         text,
    code               text,
    aktiv              integer,
    anmerkung          text,
    kontingent         numeric(19, 4),
    startliefermenge   numeric(19, 4),
    evsnummer          text,
    gennummer          text,
    kontingentmonat    integer,
    PRIMARY KEY (station, origin, lnummer)
);

ALTER TABLE stations ENABLE ROW LEVEL SECURITY;
ALTER TABLE deliveries ENABLE ROW LEVEL SECURITY;
ALTER TABLE delivery_versions ENABLE ROW LEVEL SECURITY;
ALTER TABLE suppliers ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_rows ON stations USING (station = current_user) WITH CHECK (station = current_user);
CREATE POLICY own_rows ON deliveries USING (station = current_user) WITH CHECK (station = current_user);
CREATE POLICY own_rows ON delivery_versions USING (station = current_user) WITH CHECK (station = current_user);
CREATE POLICY own_rows ON suppliers USING (station = current_user) WITH CHECK (station = current_user);

-- The office's journal: every station's deliveries that are not deleted, with the name stored with
-- the delivery. A view runs with its owner's rights: grant the office role SELECT on it alone.
CREATE VIEW journal AS
SELECT station, nummer, adressenummer, trim(adressebezeichnung) AS name,
       to_date(datumbeginn, 'YYYYMMDD') AS tag, zeitbeginn, gewicht, probenummer, status, origin, lnummer
FROM deliveries
WHERE NOT deleted AND datumbeginn ~ '^[0-9]{8}$';

DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kvt_station') THEN
        GRANT SELECT, INSERT, UPDATE ON stations, deliveries, delivery_versions, suppliers TO kvt_station;
        GRANT USAGE ON SEQUENCE delivery_versions_arrival_seq TO kvt_station;
    END IF;
END
$$;
