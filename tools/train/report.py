"""Validation ESR of the documents in resources/, as a Markdown table.

Loads each document's float32 weights and runs them over the validation set of its
rate, so the numbers are those the plug-in's weights give.
"""

import os

import data
import model
from train import BAR_PLAIN, BAR_PRE_EMPHASIS, DOCUMENTS, RESOURCES


def main():
    print("| rate | document | ESR pre-emphasised | ESR plain | bar met |")
    print("|---|---|---|---|---|")
    for rate, name in DOCUMENTS.items():
        x, y = data.validation_set(rate)
        r = model.evaluate(model.load_document(os.path.join(RESOURCES, name)), x, y)
        met = r["esr_pre_emphasis"] < BAR_PRE_EMPHASIS and r["esr_plain"] < BAR_PLAIN
        print(f"| {rate} | {name} | {r['esr_pre_emphasis']:.4f} | {r['esr_plain']:.5f} | "
              f"{'yes' if met else '**no, not yet**'} |")


if __name__ == "__main__":
    main()
