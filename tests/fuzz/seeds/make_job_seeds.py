#!/usr/bin/env python3
"""Seeds of the conformer_input and property_keywords fuzz targets: the conformer decks of the
e2e and unit fixtures as qv_conf reads them (with the sections it also reads), and drug-sized
molecules of the fixtures as job decks with property sections of the words the registry declares.

Usage: make_job_seeds.py   (writes into tests/fuzz/corpus/conformer_input and property_keywords)
"""
import pathlib
import re
import sys

# The deck seeds' reader of a job deck's title, charge line and atom lines.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_deck_seeds import atoms_of  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[3]
CONF = ROOT / "tests/fuzz/corpus/conformer_input"
PROP = ROOT / "tests/fuzz/corpus/property_keywords"


# Sections after the atoms, added to the e2e decks (atom numbers within the smallest of them).
CONF_SECTIONS = {
    "butane": "BEGINCONSTRAINTS\n  DIST   1   4            3.500000\n  ANGL   1   2   3      110.000000\n"
    "  TORS   1   2   3   4      180.000000\n NOE1      1     4     3.000000\nENDCONSTRAINTS\n",
    "cyclohexane": "CONFORMER SYSTEMATIC\n   1    2    3\n   1    2\nENDCONFORMER\n",
    "pentane": "DYNCON\nGROUP\n   1   2   3   4  -180.0 180.0 12\nENDGROUP\nENDDYNCON\n",
    "ethanediol": "FROZEN\n 1 3\n\n 8\nENDFROZEN\nNAMES\n\"first name\"\n\"second\"\nENDNAMES\n"
    "COMMENTS\n\"a comment\"\nENDCOMMENTS\nCONFOPT\nMAXCONFS=7 SKIPPROP\nENDCONFOPT\n"
    "BEGINPROPIN\nPRINTLEV=2 DEFUNITS=KCAL\n  MULLIKEN\nENDPROPIN\n",
    "methoxyethanol": "SUBSTRUCTURE\n   1 methyl#group\n   3\n   1    2 central#bond\n   2    6\n"
    "ENDSUBSTRUCTURE\nSUBOPT\nMINATOMS=3\nMAXHITS 7\nMAXATOMS=9\nSOMETHING ELSE\nENDSUBOPT\n"
    "BEGINCFD\nHBA 0 0 0\nEND\nBEGINCFD\nHPHOBE 1 2 3 -1 1.5 1 1 { 1 2 }\nend\n"
    "BEGINPHARM\nHBA 0.5 0 0\nHBD 1 1 1\nENDPHARM\n",
    "ethylenediamine": "ATOMLABELS\n" + "".join('"N%d"\n' % i for i in range(1, 13)) + "END\nNOCONFORMER\n"
    "BEGINPREFERENCES\nWINDOW=3 PRUNEMETHOD=2\nENDPREFERENCES\n",
}
# Keyword texts of the other words the program reads, each on a copy of one deck.
CONF_KEYWORDS = [
    ("ethane", "DYNCON=GRID MMFF94 NOOPT\nC PRINTLEV=VERBOSE\n"),
    ("propanediol", "SLCONFANAL MMFF94 CONFSEED=7 NAMEPREF=Q PRUNETOL=0.1 DISTANCEMEASURE=12\n"),
    ("dimethoxyethane", "CONFANAL PM3 FREQ SEARCHMETHOD=THOR SPARSE=0.5 MAXCONFS=5 CONF_SELECTION_RULE=TRIM\n"
     "C REPRUNECONFS=11,15,0.2 USEPHAR KEEPALL\n"),
    ("methylcyclohexane", "CONFANAL MMFFAQ POSTSOLVENT=SM54 STARTTEMP=300 CONFSEXAMINED=20 FINDBOA\n"),
]


def conformer_seeds():
    CONF.mkdir(parents=True, exist_ok=True)
    decks = {}
    for folder in sorted((ROOT / "tests/e2e/conformers").glob("*.qmol_Fld")):
        name = folder.name.split(".")[0]
        decks[name] = (folder / "input").read_text()
        (CONF / ("e2e_" + name)).write_text(decks[name])
    for path in sorted((ROOT / "mechanics/conformers/tests/data").glob("*.input")):
        (CONF / ("unit_" + path.stem)).write_text(path.read_text())
    for name, tail in CONF_SECTIONS.items():
        (CONF / ("sections_" + name)).write_text(decks[name] + tail)
    for name, keywords in CONF_KEYWORDS:
        body = decks[name].split("\n", 1)[1]
        (CONF / ("keywords_" + name)).write_text(keywords + body)


# fixture folder, keyword line, the property section's lines
PROP_DECKS = [
    ("tests/e2e/mechanics/mmff_omeprazole.qmol_Fld", "RHF 6-31G* FREQ",
     ["THERMO TEMPERATURE=350.5 PRESSURE=2 FSCALE=0.9 DEFUNITS=KCAL", "PROP:NBO=3C PRINTNBO WT=5~2 WT=7~15",
      "ELCHARGE=2 CHELPXTRA=999 SVD SVDTHRESH=1.0E-06 SHELL=6.0"]),
    ("tests/e2e/conformers/ibuprofen.qmol_Fld", "HF 6-31G** NOSYMTRY",
     ["PROPPRINT=VERBOSE BTABLE=BAD NEAREST=1.3 LOGP=VILLAR", "PROP2:MAXPROPWEIGHT=NO DROPVIBS=100 CLAMPTHERMO",
      "CONF:MAXCONFS=3 # a comment", "GXTHERMO=T1 KEEPVERBOSE=NO PARCFORMAT"]),
    ("tests/e2e/mechanics/mmff_ferrocene.qmol_Fld", "UHF 3-21G",
     ["EXCHANGE=AB MIX SOLVENT=SM54/A SOLVRAD=1.4 NOMULCHARGE", "PRUNEARCHIVE=N TESTPROPS=2 ORBE POSTHF"]),
    ("tests/e2e/mechanics/mmff_flexible.qmol_Fld", "MP2 6-31G* OPT",
     ["TEMPERATURE = 300 PRESSURE= 1.5 PRINTLEV=6", "NOMOVE TIDYSYM SYMTHRESH=1.0E-03 AVGMASS",
      "CHELPPRINT=TERSE CHELPPOINTS=0 CHELPWEIGHTS=3 USEQCPOT=2 BONDORDER=0"]),
]


def property_seeds():
    PROP.mkdir(parents=True, exist_ok=True)
    for folder, keywords, props in PROP_DECKS:
        title, cm, atoms = atoms_of((ROOT / folder / "input").read_text())
        name = pathlib.Path(folder).name.split(".")[0]
        deck = [keywords, title, cm] + atoms + ["ENDCART", "BEGINPROPIN"] + props + ["ENDPROPIN", "ENDJOB"]
        (PROP / ("drug_" + name)).write_text("\n".join(deck) + "\n")
    # A dummy atom line, a section spelt BEGINPROP, and the words that end the run.
    (PROP / "water_dummy").write_text("RHF 3-21G FREQ\nwater\n0 1\nO 0.0 0.0 0.0\nX 0.0 0.0 0.5\n"
                                      "H 0.0 0.0 1.0\nH 0.0 1.0 0.0\nENDCART\nBEGINPROP\nWT=3~2 WT=4~2 THERMO\n"
                                      "ELCHARGE=6\nENDPROP\nENDJOB\n")
    (PROP / "water_bad").write_text("RHF 3-21G\nwater\n0 1\nO 0.0 0.0 0.0\nH 0.0 0.0 1.0\nH 0.0 1.0 0.0\n"
                                    "ENDCART\nBEGINPROPIN\nELP POSTHF TEMPERATURE=3E2 NBO=XYZ\nENDPROPIN\nENDJOB\n")


if __name__ == "__main__":
    conformer_seeds()
    property_seeds()
