// Registration of every record class with the object runtime, in start-up order.
#pragma once

void registerRecordClasses();
