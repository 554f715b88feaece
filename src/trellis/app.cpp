// application handle helpers
